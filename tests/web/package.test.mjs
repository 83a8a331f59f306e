// web/package.py on a small stand-in build: what the service worker is told to keep, its version,
// the manifest and its icons, and the refusal of a build that is not linked yet. No browser needed.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { before, describe, test } from "node:test";
import { ROOT, temporaryFolder } from "./harness.mjs";

const PACKAGE = path.join(ROOT, "web", "package.py");
const LINKED = { "index.html": "<!doctype html>page", "index.js": "// program", "index.wasm": "\0asm", "index.data": "assets" };

function packageBuild(dir, assets) {
  const run = spawnSync("python3", [PACKAGE, dir, ...(assets ? ["--assets", assets] : [])], { encoding: "utf8" });
  return { status: run.status, stderr: run.stderr };
}

// The icons take seconds to draw: drawn once here, copied into every stand-in build with the stamp
// that tells package.py they are current.
let drawn;
function standInBuild(files = LINKED) {
  const dir = temporaryFolder("package");
  for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), content);
  if (drawn) for (const name of fs.readdirSync(drawn)) if (name.endsWith(".png") || name === ".icons-source")
    fs.copyFileSync(path.join(drawn, name), path.join(dir, name));
  return dir;
}

function worker(dir) {
  const text = fs.readFileSync(path.join(dir, "sw.js"), "utf8");
  return {
    text,
    version: /const VERSION = "([^"]*)"/.exec(text)?.[1],
    files: JSON.parse(/const FILES = (\[[^\]]*\])/.exec(text)?.[1] ?? "null"),
  };
}

function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString(), "PNG", `${file} is not a PNG`);
  return `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;
}

before(() => {
  drawn = standInBuild();
  assert.equal(packageBuild(drawn).status, 0);
});

describe("web/package.py", () => {
  test("the worker keeps every file of the build, each present, and nothing is left to stamp", () => {
    const { text, version, files } = worker(drawn);
    assert.doesNotMatch(text, /@BUILD_/);
    assert.match(version, /^[0-9a-f]{16}$/);
    for (const name of Object.keys(LINKED)) assert.ok(files.includes(name), `${name} is not kept`);
    assert.ok(files.includes("manifest.webmanifest"));
    for (const name of files) assert.ok(fs.existsSync(path.join(drawn, name)), `${name} is kept but not in the build`);
    assert.ok(!files.includes("sw.js"), "the worker keeps itself: the browser could never see a new one");
  });

  test("the manifest installs full screen in portrait, with icons of the sizes it names", () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(drawn, "manifest.webmanifest"), "utf8"));
    assert.equal(manifest.display, "fullscreen");
    assert.equal(manifest.orientation, "portrait");
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
    for (const icon of manifest.icons) assert.equal(pngSize(path.join(drawn, icon.src)), icon.sizes, icon.src);
    const sizes = (purpose) => manifest.icons.filter((i) => i.purpose.split(" ").includes(purpose)).map((i) => i.sizes);
    assert.deepEqual(sizes("any").sort(), ["192x192", "512x512"]);
    assert.deepEqual(sizes("maskable"), ["512x512"]);
    const page = fs.readFileSync(path.join(ROOT, "web", "index.html"), "utf8");
    for (const href of page.matchAll(/<link rel="[^"]*icon" [^>]*href="([^"]+)"/g))
      assert.ok(fs.existsSync(path.join(drawn, href[1])), `the page links ${href[1]}, which the build lacks`);
  });

  test("the version changes with any kept file and only then", () => {
    const dir = standInBuild();
    const cases = [
      ["packaged again unchanged", () => {}, false],
      ["a new program", () => fs.appendFileSync(path.join(dir, "index.wasm"), "\x01"), true],
      ["new data", () => fs.appendFileSync(path.join(dir, "index.data"), "more"), true],
      ["a new page", () => fs.appendFileSync(path.join(dir, "index.html"), "<!-- -->"), true],
      ["a file the worker does not keep", () => fs.writeFileSync(path.join(dir, "notes.txt"), "x"), false],
    ];
    assert.equal(packageBuild(dir).status, 0);
    for (const [name, change, changes] of cases) {
      const before = worker(dir).version;
      change();
      assert.equal(packageBuild(dir).status, 0, name);
      assert.equal(worker(dir).version !== before, changes, name);
    }
  });

  test("a build with its data inside the program keeps no data file", () => {
    const { "index.data": _, ...withoutData } = LINKED;
    const dir = standInBuild(withoutData);
    assert.equal(packageBuild(dir).status, 0);
    assert.ok(!worker(dir).files.includes("index.data"));
  });

  test("an unlinked build is refused, naming the missing file, and gets no worker", () => {
    for (const missing of ["index.html", "index.js", "index.wasm"]) {
      const { [missing]: _, ...rest } = LINKED;
      const dir = standInBuild(rest);
      const { status, stderr } = packageBuild(dir);
      assert.equal(status, 1, missing);
      assert.ok(stderr.includes(path.join(dir, missing)), `${missing}: ${stderr}`);
      assert.ok(!fs.existsSync(path.join(dir, "sw.js")), `${missing}: a worker was written`);
    }
  });

  test("the icons follow the game's colours: drawn again when one changes, and only then", () => {
    const dir = standInBuild();
    const assets = path.join(temporaryFolder("package-assets"), "assets");
    fs.cpSync(path.join(ROOT, "assets"), assets, { recursive: true });
    const icon = () => fs.readFileSync(path.join(dir, "icon-192.png"));
    assert.equal(packageBuild(dir, assets).status, 0);
    const drawnBefore = icon();
    fs.writeFileSync(path.join(dir, "icon-192.png"), "not redrawn");
    assert.equal(packageBuild(dir, assets).status, 0);
    assert.equal(icon().toString(), "not redrawn", "the icons were drawn again with nothing changed");
    const hull = path.join(assets, "materials", "HullPlayer.json");
    fs.writeFileSync(hull, JSON.stringify({ ...JSON.parse(fs.readFileSync(hull, "utf8")), color: [0.9, 0.1, 0.1, 1] }));
    assert.equal(packageBuild(dir, assets).status, 0);
    assert.notEqual(icon().toString(), "not redrawn", "a new hull colour left the old icons");
    assert.notDeepEqual(icon(), drawnBefore, "the icon does not show the hull's colour");
  });

  test("damaged colours are refused with the file and field named, and no worker is left", () => {
    const cases = [ // file, its damaged content, what the message says after the file's path
      ["materials/Vest.json", '{"color": "orange"}', ": color: expected a colour"],
      ["materials/Skin.json", "{", ": Expecting property name"],
      ["scenes/Game.json", '{"objects": []}', ": no field skyTop"],
    ];
    const assets = path.join(temporaryFolder("package-assets"), "assets");
    for (const [file, content, says] of cases) {
      fs.rmSync(assets, { recursive: true, force: true });
      for (const folder of ["materials", "scenes"])
        fs.cpSync(path.join(ROOT, "assets", folder), path.join(assets, folder), { recursive: true });
      const dir = standInBuild();
      assert.equal(packageBuild(dir).status, 0);
      fs.writeFileSync(path.join(assets, file), content);
      const { status, stderr } = packageBuild(dir, assets);
      assert.equal(status, 1, file);
      assert.ok(!fs.existsSync(path.join(dir, "sw.js")), `${file}: the last build's worker is left`);
      assert.ok(stderr.includes(path.join(assets, file) + says), `${file}: ${stderr}`);
      assert.doesNotMatch(stderr, /Traceback/, file);
    }
  });
});
