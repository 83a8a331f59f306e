// Installed and offline: the browser finds the page installable, the service worker keeps the whole
// build from the first visit, so the second starts the game with the network cut, and a newly
// deployed build replaces the kept one.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { BUILD, ROOT, launchBrowser, openPhone, serve, temporaryFolder, waitFor, waitForState } from "./harness.mjs";

// A copy of the build, so a test can deploy a changed one without touching build/web.
const site = path.join(temporaryFolder("offline-site"), "web");
let server, browser;

before(async () => {
  fs.cpSync(BUILD, site, { recursive: true });
  server = await serve(site);
  browser = await launchBrowser({ userDataDir: temporaryFolder("offline") });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

function deployedVersion() {
  return /const VERSION = "([0-9a-f]+)"/.exec(fs.readFileSync(path.join(site, "sw.js"), "utf8"))[1];
}

// The names of the page's caches, and the files the deployed build's cache holds, once that build's
// worker has installed and finished taking over.
async function cachedBuild(page) {
  const version = deployedVersion();
  return waitFor(`the service worker to keep build ${version}`, () => page.evaluate(async (version) => {
    const registration = await navigator.serviceWorker.getRegistration();
    if (!registration?.active || registration.installing || registration.waiting) return null;
    if (registration.active.state !== "activated" || !navigator.serviceWorker.controller) return null;
    const names = await caches.keys();
    if (!names.includes(`boatrace-${version}`)) return null;
    const kept = await (await caches.open(`boatrace-${version}`)).keys();
    return { names, files: kept.map((request) => new URL(request.url).pathname) };
  }, version), { timeout: 30000 });
}

function deployedMarker(page) {
  return page.evaluate(() => document.querySelector('meta[name="deployed"]')?.content ?? null);
}

async function startsTheGame(watched) {
  return waitForState(watched.page, "the game's first frames", (s) => s.frames >= 10);
}

test("with the network cut after the first visit, the second visit starts the game", async () => {
  const first = await openPhone(browser);
  await first.page.goto(server.url);
  await startsTheGame(first);
  const { files } = await cachedBuild(first.page);
  for (const file of ["/index.html", "/index.js", "/index.wasm", "/index.data", "/manifest.webmanifest"])
    assert.ok(files.includes(file), `${file} is not kept: ${files.join(", ")}`);
  assert.deepEqual(first.errors, []);
  await first.page.close();

  const second = await openPhone(browser);
  await second.page.setOfflineMode(true);
  const served = server.requests.length;
  const response = await second.page.goto(server.url + "?seed=3");
  assert.ok(response.fromServiceWorker(), "the page did not come from the service worker");
  await startsTheGame(second);
  assert.deepEqual(server.requests.slice(served), [], "the offline visit reached the server");
  assert.deepEqual(second.errors, []);
  await second.page.close();
});

test("the browser finds the page installable: manifest, icons and worker", async () => {
  const watched = await openPhone(browser);
  await watched.page.goto(server.url);
  await startsTheGame(watched);
  await cachedBuild(watched.page);
  const session = await watched.page.createCDPSession();
  const { installabilityErrors } = await session.send("Page.getInstallabilityErrors");
  assert.deepEqual(installabilityErrors, []);
  const { errors } = await session.send("Page.getAppManifest");
  assert.deepEqual(errors, [], "the manifest has faults");
  assert.deepEqual(watched.errors, []);
  await watched.page.close();
});

test("a newly deployed build replaces the kept one, whose cache is deleted", async () => {
  const watched = await openPhone(browser);
  const { page } = watched;
  await page.goto(server.url);
  await startsTheGame(watched);
  const old = deployedVersion();
  await cachedBuild(page);

  // A new build: another page (a marker in it) packaged again, so its worker gets a new version.
  const marker = String(Date.now());
  const pageFile = path.join(site, "index.html");
  fs.writeFileSync(pageFile, fs.readFileSync(pageFile, "utf8").replace("</head>", `<meta name="deployed" content="${marker}">\n</head>`));
  execFileSync("python3", [path.join(ROOT, "web", "package.py"), site], { stdio: "pipe" });
  assert.notEqual(deployedVersion(), old, "packaging a changed page kept the old version");

  await page.reload(); // the browser checks the worker on navigation and finds the new one
  const { names } = await cachedBuild(page);
  assert.deepEqual(names, [`boatrace-${deployedVersion()}`], "the old build's cache is still there");
  await page.reload();
  await startsTheGame(watched);
  assert.equal(await deployedMarker(page), marker, "the reload still shows the old page");

  await page.setOfflineMode(true);
  await page.reload();
  await startsTheGame(watched);
  assert.equal(await deployedMarker(page), marker, "offline, the old page came back");
  assert.deepEqual(watched.errors, []);
  await page.close();
});
