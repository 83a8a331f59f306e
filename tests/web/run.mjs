#!/usr/bin/env node
// Runs the browser tests (tests/web/*.test.mjs, or the files named) against a browser build:
//
//   node tests/web/run.mjs [--build DIR] [FILE...]
//
// DIR defaults to build/web. Exit status: 0 all passed, 1 a test failed, 77 the tests cannot run
// here (no packaged build, no Chromium, or the test packages not installed), with the reason printed.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const HERE = path.dirname(fileURLToPath(import.meta.url));
const ROOT = path.resolve(HERE, "..", "..");
const CANNOT_RUN = 77;

function cannotRun(reason) {
  console.error(`browser tests not run: ${reason}`);
  process.exit(CANNOT_RUN);
}

const args = process.argv.slice(2);
let build = path.join(ROOT, "build", "web");
const files = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === "--build" && i + 1 < args.length) build = path.resolve(args[++i]);
  else if (args[i].startsWith("-")) {
    console.error(`run.mjs: unknown option ${args[i]} (usage: run.mjs [--build DIR] [FILE...])`);
    process.exit(2);
  } else files.push(path.resolve(args[i]));
}
if (!files.length)
  files.push(...fs.readdirSync(HERE).filter((name) => name.endsWith(".test.mjs")).sort().map((name) => path.join(HERE, name)));

const chromium = process.env.BOATRACE_CHROMIUM || "/usr/bin/chromium";
if (!fs.existsSync(path.join(HERE, "node_modules", "puppeteer-core")))
  cannotRun(`puppeteer-core is not installed (run npm ci in ${HERE})`);
if (!fs.existsSync(chromium)) cannotRun(`no Chromium at ${chromium} (install the chromium package)`);
for (const file of ["index.html", "index.js", "index.wasm", "sw.js"])
  if (!fs.existsSync(path.join(build, file)))
    cannotRun(`${path.join(build, file)} is missing: build the web configuration first (it links and packages the page)`);

const run = spawnSync(process.execPath, ["--test", ...files], {
  stdio: "inherit",
  env: { ...process.env, BOATRACE_WEB_BUILD: build, BOATRACE_CHROMIUM: chromium },
});
process.exit(run.status ?? 1);
