// A bot race in the browser, and the progress it leaves kept by the page's database: after a reload
// and after the browser itself is closed and started again on the same profile.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { BUILD, launchBrowser, openPhone, serve, temporaryFolder, waitForReport, waitForState } from "./harness.mjs";

const profile = temporaryFolder("progress");
let server, browser, race;

before(async () => {
  server = await serve(BUILD);
  browser = await launchBrowser({ userDataDir: profile });
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The level a fresh player is on once the race is over: the next one after a win.
function levelLeft(race) {
  return race.result === "win" ? race.level + 1 : race.level;
}

async function storedLevel() {
  const watched = await openPhone(browser);
  await watched.page.goto(server.url);
  const state = await waitForState(watched.page, "the start screen", (s) => s.frames >= 5);
  assert.deepEqual(watched.errors, []);
  await watched.page.close();
  return state.level;
}

test("?bot&races=1 plays one race to a decision and prints its report", async () => {
  const watched = await openPhone(browser);
  await watched.page.goto(server.url + "?bot&races=1&seed=5");
  const report = await waitForReport(watched, { timeout: 150000 });
  assert.equal(report.races?.length, 1, JSON.stringify(report));
  race = report.races[0];
  assert.ok(["win", "loss"].includes(race.result), `the race ended ${race.result}`);
  assert.equal(race.level, 1, "a fresh profile starts on level 1");
  assert.ok(race.seconds > 5, `a race of ${race.seconds} s`);
  assert.deepEqual(watched.errors, []);
  await watched.page.close();
});

test("a reload starts on the level the race left", async (t) => {
  if (!race) return t.skip("needs the bot race");
  assert.equal(await storedLevel(), levelLeft(race));
});

test("a browser restart on the same profile starts on the level the race left", async (t) => {
  if (!race) return t.skip("needs the bot race");
  await browser.close();
  browser = await launchBrowser({ userDataDir: profile });
  assert.equal(await storedLevel(), levelLeft(race));
});
