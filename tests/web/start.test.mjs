// The game in a phone's browser: the start screen, a real tap to start, the frame-time overlay,
// steering by dragging, and a bad address option shown rather than played.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  BUILD, drag, gameState, launchBrowser, lookAt, openPhone, PHONE, serve, tap, tapWithFingers, temporaryFolder, waitFor,
  waitForState,
} from "./harness.mjs";

// The "Tap to play" button's fill (the start screen's only green of this shade).
const BUTTON_GREEN = [46, 189, 82];

let server, browser;
before(async () => {
  server = await serve(BUILD);
  browser = await launchBrowser({ userDataDir: temporaryFolder("start") });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function openStartScreen() {
  const watched = await openPhone(browser);
  await watched.page.goto(server.url);
  await waitForState(watched.page, "the start screen's first frames", (s) => s.frames >= 10);
  return watched;
}

async function tapToPlay(watched) {
  const { found } = await lookAt(watched.page, { colour: BUTTON_GREEN });
  assert.ok(found && found.count > 200, `no "Tap to play" button on the start screen: ${JSON.stringify(found)}`);
  await tap(watched.page, found.x, found.y);
}

describe("the start screen", () => {
  test("draws a scene, not a blank canvas", async () => {
    const watched = await openStartScreen();
    const state = await waitForState(watched.page, "the start screen", (s) => s.screen === "start");
    assert.equal(state.playing, false);
    assert.equal(state.countdown > 0, false, "the count-down runs before anyone tapped");
    const { colours, found } = await lookAt(watched.page, { colour: BUTTON_GREEN });
    assert.ok(colours >= 150, `only ${colours} colours on the start screen`);
    assert.ok(found, "the start screen has no Tap to play button");
    const canvas = await watched.page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { width: c.width, height: c.height, scrollable: document.scrollingElement.scrollHeight > innerHeight };
    });
    assert.deepEqual(canvas, {
      width: PHONE.width * PHONE.deviceScaleFactor,
      height: PHONE.height * PHONE.deviceScaleFactor,
      scrollable: false,
    }, "the canvas covers the screen at full device resolution and the page does not scroll");
    assert.deepEqual(watched.errors, []);
    await watched.page.close();
  });

  test("a tap on Tap to play starts the count-down, then the race", async () => {
    const watched = await openStartScreen();
    await tapToPlay(watched);
    await waitForState(watched.page, "the count-down", (s) => s.countdown > 0, { timeout: 5000 });
    await waitForState(watched.page, "the race after the count-down", (s) => s.playing, { timeout: 10000 });
    assert.deepEqual(watched.errors, []);
    await watched.page.close();
  });

  test("a tap beside the button starts nothing", async () => {
    const watched = await openStartScreen();
    const before = await waitForState(watched.page, "a few frames", (s) => s.frames >= 10);
    await tap(watched.page, PHONE.width / 2, PHONE.height * 0.2);
    await waitForState(watched.page, "a second of frames after the tap", (s) => s.frames >= before.frames + 60);
    const state = await gameState(watched.page);
    assert.equal(state.screen, "start");
    assert.equal(state.playing, false);
    assert.equal(state.countdown > 0, false, "a tap on the sky started the count-down");
    assert.deepEqual(watched.errors, []);
    await watched.page.close();
  });
});

describe("the frame-time overlay", () => {
  // The overlay's dark panel over the sky in the top-left corner, right of the coin counter.
  const PANEL = { x: 130, y: 4, width: 90, height: 30 };
  const threeFingers = [{ x: 120, y: 500 }, { x: 195, y: 520 }, { x: 270, y: 500 }];

  async function panelBrightnessAfter(page, action) {
    const { frames } = await gameState(page);
    await action();
    await waitForState(page, "a few frames more", (s) => s.frames >= frames + 10);
    return (await lookAt(page, { region: PANEL })).brightness;
  }

  test("a three-finger tap opens it, another closes it, and neither starts the race", async () => {
    const watched = await openStartScreen();
    const { page } = watched;
    const sky = (await lookAt(page, { region: PANEL })).brightness;
    const opened = await panelBrightnessAfter(page, () => tapWithFingers(page, threeFingers));
    assert.ok(opened < sky * 0.6, `the corner stayed bright (${sky.toFixed(0)} -> ${opened.toFixed(0)}): no overlay`);
    const closed = await panelBrightnessAfter(page, () => tapWithFingers(page, threeFingers));
    assert.ok(Math.abs(closed - sky) < 15, `the corner did not come back (${sky.toFixed(0)} -> ${closed.toFixed(0)})`);
    const twoFingers = await panelBrightnessAfter(page, () => tapWithFingers(page, threeFingers.slice(0, 2)));
    assert.ok(Math.abs(twoFingers - sky) < 15, "a two-finger tap opened the overlay");
    assert.equal((await gameState(page)).screen, "start");
    assert.deepEqual(watched.errors, []);
    await page.close();
  });
});

describe("steering", () => {
  test("dragging right moves the boat right, dragging left moves it left", async () => {
    const watched = await openStartScreen();
    const { page } = watched;
    await tapToPlay(watched);
    await waitForState(page, "the race", (s) => s.playing, { timeout: 12000 });
    const middle = { x: PHONE.width / 2, y: PHONE.height * 0.7 };
    const moves = [];
    for (const [name, dx] of [["right", 150], ["left", -150]]) {
      const from = (await gameState(page)).playerX;
      await drag(page, middle, { x: middle.x + dx, y: middle.y }, { steps: 20 });
      // Held at the end of the drag for a moment: the boat turns towards the finger, not onto it.
      await new Promise((resolve) => setTimeout(resolve, 400));
      const to = (await gameState(page)).playerX;
      await page.touchscreen.touchEnd();
      moves.push({ name, from, to });
    }
    const [right, left] = moves;
    assert.ok(right.to > right.from + 0.3, `a drag to the right: playerX ${right.from} -> ${right.to}`);
    assert.ok(left.to < left.from - 0.3, `a drag to the left: playerX ${left.from} -> ${left.to}`);
    assert.deepEqual(watched.errors, []);
    await page.close();
  });
});

describe("a bad address option", () => {
  // Each says what the same command-line flag would.
  const cases = [
    { query: "?races=0", says: "--races needs a whole number from 1 to 1000000" },
    { query: "?seed=abc", says: "--seed needs a whole number" },
    { query: "?bogus", says: 'unknown option "--bogus"' },
  ];
  for (const { query, says } of cases) {
    test(`${query} shows "${says}" on the page and the console, and no game`, async () => {
      const watched = await openPhone(browser);
      const { page } = watched;
      await page.goto(server.url + query);
      const shown = await waitFor("the message on the page", () =>
        page.evaluate(() => document.getElementById("message").textContent));
      assert.ok(shown.includes(says), `the page says: ${shown}`);
      assert.ok(watched.errors.some((e) => e.includes(says)), `the console says: ${watched.errors.join(" | ")}`);
      assert.ok(watched.errors.every((e) => e.startsWith("console.error: ")), watched.errors.join(" | "));
      const visible = await page.evaluate(() => getComputedStyle(document.getElementById("message")).display !== "none");
      assert.ok(visible, "the message is hidden");
      const state = await gameState(page);
      assert.ok(!state || !state.frames, `the game runs anyway: ${JSON.stringify(state)}`);
      await page.close();
    });
  }
});
