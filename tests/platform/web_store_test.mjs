// The browser build's write-back of the data folder to the page's database (the JS glue in
// src/platform/app/web/engine.lib.js), against a stand-in file system whose writes the test ends:
// one write at a time, a change during a write queued once and written after it, nothing lost.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const GLUE = path.join(HERE, "..", "..", "src", "platform", "app", "web", "engine.lib.js");

// The glue as Emscripten would link it, with a file system whose syncfs calls wait for the test.
function loadGlue() {
  const writes = [];  // the callbacks of the writes in flight, oldest first
  const warnings = [];
  const context = {
    FS: {
      syncfs(populate, callback) {
        assert.equal(populate, false, "the write-back never reads the database");
        writes.push(callback);
      },
    },
    IDBFS: {},
    console: { warn: (text) => warnings.push(text) },
  };
  context.mergeInto = (_library, functions) => {
    context.EngineStore = functions.$EngineStore;
    context.glue = functions;
  };
  context.LibraryManager = { library: {} };
  vm.runInNewContext(fs.readFileSync(GLUE, "utf8"), context);
  const store = context.EngineStore;
  return {
    saved: () => context.glue.engine_web_store_data(),
    pageHidden: () => store.flush(),
    inFlight: () => writes.length,
    finishOldest: (error = null) => writes.shift()(error),
    warnings,
  };
}

test("a save while nothing is being written starts a write at once", () => {
  const glue = loadGlue();
  glue.saved();
  assert.equal(glue.inFlight(), 1);
  glue.finishOldest();
  assert.equal(glue.inFlight(), 0);
});

test("saves during a write are queued as one more write, started when the first ends", () => {
  const glue = loadGlue();
  glue.saved();
  glue.saved();
  glue.saved();
  assert.equal(glue.inFlight(), 1, "a second write overlapped the first");
  glue.finishOldest();
  assert.equal(glue.inFlight(), 1, "the queued saves were never written");
  glue.finishOldest();
  assert.equal(glue.inFlight(), 0, "one queued write stands for all the saves made meanwhile");
});

test("a failed write is said and the queued one still goes out", () => {
  const glue = loadGlue();
  glue.saved();
  glue.saved();
  glue.finishOldest("QuotaExceededError");
  assert.equal(glue.warnings.length, 1);
  assert.match(glue.warnings[0], /progress could not be stored \(QuotaExceededError\)/);
  assert.equal(glue.inFlight(), 1);
});

test("leaving the page starts a queued write at once and nothing when all is written", () => {
  const glue = loadGlue();
  glue.pageHidden();
  assert.equal(glue.inFlight(), 0);
  glue.saved();
  glue.saved();
  glue.pageHidden();
  assert.equal(glue.inFlight(), 2, "the queued save waited behind a write the page may not outlive");
  glue.finishOldest();
  glue.finishOldest();
  assert.equal(glue.inFlight(), 0, "the flushed write ran again after the first");
});
