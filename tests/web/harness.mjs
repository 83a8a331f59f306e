// What every browser test shares: a static server for the build, headless Chromium as a phone, the
// page's console watched for errors and the report line, the game state the page exposes, and real
// touches through the browser's own input pipeline.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import puppeteer from "puppeteer-core";

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(HERE, "..", "..");
export const BUILD = path.resolve(process.env.BOATRACE_WEB_BUILD || path.join(ROOT, "build", "web"));
export const CHROMIUM = process.env.BOATRACE_CHROMIUM || "/usr/bin/chromium";

// A phone of today's common size: 390×844 CSS pixels at three device pixels each.
export const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
  ".png": "image/png",
};

// Serves root on a free localhost port. Every answer says "ask again" (no-cache), so what a second
// visit gets without the network comes from the service worker, not the HTTP cache. `requests` lists
// the paths asked for, in order.
export async function serve(root) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, "http://localhost").pathname);
    } catch {
      res.writeHead(400, { "content-type": "text/plain" }).end("bad address");
      return;
    }
    requests.push(pathname);
    const file = path.join(root, pathname.endsWith("/") ? pathname + "index.html" : pathname);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { "content-type": "text/plain" }).end("not found");
      return;
    }
    res.writeHead(200, {
      "content-type": MIME[path.extname(file)] || "application/octet-stream",
      "cache-control": "no-cache",
    });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

// A folder of its own under the system's temporary folder, removed when the process ends (browser
// profiles take some megabytes each).
const temporaryFolders = [];
process.on("exit", () => {
  for (const folder of temporaryFolders) fs.rmSync(folder, { recursive: true, force: true });
});
export function temporaryFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `boatrace-${name}-`));
  temporaryFolders.push(folder);
  return folder;
}

// One headless Chromium; a test file keeps one for all its cases (start-up is the slow part). Pass a
// userDataDir to keep the profile (IndexedDB, the service worker) across a restart.
export async function launchBrowser({ userDataDir } = {}) {
  return puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    userDataDir,
    // A page stuck in a loop fails its test in seconds, not after puppeteer's three minutes.
    protocolTimeout: 30000,
    args: [
      "--no-sandbox", // the test machines run as root
      "--use-angle=swiftshader", // software WebGL2: the machines have no GPU
      "--enable-unsafe-swiftshader",
      "--ignore-gpu-blocklist",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
    ],
  });
}

// A page emulating the phone, its console watched: `errors` collects console errors, uncaught
// exceptions and failed loads, `lines` every console line.
export async function openPhone(browser) {
  const page = await browser.newPage();
  await page.setViewport(PHONE);
  const watched = { page, errors: [], lines: [] };
  page.on("console", (msg) => {
    watched.lines.push(msg.text());
    if (msg.type() === "error") watched.errors.push(`console.error: ${msg.text()}`);
  });
  page.on("pageerror", (error) => watched.errors.push(`uncaught: ${error.message}`));
  page.on("requestfailed", (request) => {
    watched.errors.push(`failed to load ${request.url()}: ${request.failure()?.errorText}`);
  });
  return watched;
}

// Polls check until it answers something truthy. A check that throws is asked again (the page may be
// between two documents); its last error is in the time-out's message.
export async function waitFor(what, check, { timeout = 20000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  let failure = "";
  for (;;) {
    try {
      const answer = await check();
      if (answer) return answer;
    } catch (error) {
      failure = ` (last: ${error.message})`;
    }
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms waiting for ${what}${failure}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// The game state the page exposes as window.boatrace (null until the program runs): screen, playing,
// level, playerX, raceTime, frames, countdown, all from one frame.
export async function gameState(page) {
  return page.evaluate(() => {
    return window.boatrace ? window.boatrace.snapshot() : null;
  });
}

export async function waitForState(page, what, predicate, options) {
  return waitFor(what, async () => {
    const state = await gameState(page);
    return state && predicate(state) ? state : null;
  }, options);
}

// The report a bot run prints as one console line "report: {json}".
export async function waitForReport(watched, options) {
  const line = await waitFor("the report line", () => watched.lines.find((text) => text.startsWith("report: ")), options);
  return JSON.parse(line.slice("report: ".length));
}

// A real touch through the browser's input pipeline, at CSS pixel (x, y).
export async function tap(page, x, y) {
  await page.touchscreen.touchStart(x, y);
  await page.touchscreen.touchEnd();
}

export async function drag(page, from, to, { steps = 12, stepMs = 16 } = {}) {
  await page.touchscreen.touchStart(from.x, from.y);
  for (let i = 1; i <= steps; ++i) {
    await page.touchscreen.touchMove(from.x + ((to.x - from.x) * i) / steps, from.y + ((to.y - from.y) * i) / steps);
    await new Promise((resolve) => setTimeout(resolve, stepMs));
  }
}

// What a screenshot of the page shows: how many distinct colours it holds, counted on a coarse grid
// (a blank or one-colour canvas has a handful, a drawn scene hundreds); given a colour, where the
// pixels near it are (their centre in CSS pixels, and how many there are); given a region in CSS
// pixels ({ x, y, width, height }), its mean brightness from 0 to 255.
export async function lookAt(page, { colour, tolerance = 18, region } = {}) {
  const png = await page.screenshot({ encoding: "base64" });
  return page.evaluate(async (png, colour, tolerance, region, scale) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const context = new OffscreenCanvas(image.width, image.height).getContext("2d");
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    const colours = new Set();
    let count = 0, sumX = 0, sumY = 0, inRegion = 0, light = 0;
    for (let y = 0; y < image.height; y += 2) {
      for (let x = 0; x < image.width; x += 2) {
        const i = 4 * (y * image.width + x);
        colours.add((pixels[i] << 16) | (pixels[i + 1] << 8) | pixels[i + 2]);
        if (colour && [0, 1, 2].every((c) => Math.abs(pixels[i + c] - colour[c]) <= tolerance)) {
          ++count;
          sumX += x;
          sumY += y;
        }
        if (region && x >= region.x * scale && x < (region.x + region.width) * scale && y >= region.y * scale &&
            y < (region.y + region.height) * scale) {
          ++inRegion;
          light += (pixels[i] + pixels[i + 1] + pixels[i + 2]) / 3;
        }
      }
    }
    return {
      colours: colours.size,
      found: count ? { x: sumX / count / scale, y: sumY / count / scale, count } : null,
      brightness: inRegion ? light / inRegion : null,
    };
  }, png, colour, tolerance, region, PHONE.deviceScaleFactor);
}

// Fingers put down together and lifted together: a tap with as many fingers as points given.
export async function tapWithFingers(page, points) {
  const session = await page.createCDPSession();
  await session.send("Input.dispatchTouchEvent", {
    type: "touchStart",
    touchPoints: points.map((p, id) => ({ x: p.x, y: p.y, id })),
  });
  await session.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await session.detach();
}
