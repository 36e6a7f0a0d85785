// The page's music against the desktop's: one seeded headless run (the autoplay player through
// the menu, the tutorial and a song), played by the desktop build through the synthesizer and
// by the page's mixer compiled to WebAssembly and run under node, on the stems the page packs
// (decoded by libsndfile, as a browser decodes them). Same game, same seed: the beats must
// fall on the same frames at the same positions, every stem must be as loud second by second
// (within 1 dB wherever either side is above -60 dBFS), and so must the whole mix against the
// desktop's WAV.
//
// Run by scripts/web-test.sh after the page's build:
//   node --test tests/web/sound.test.js
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const root = path.resolve(__dirname, "..", "..");
const web = path.join(root, "build", "web");
const desktopLevels = path.join(web, "tools", "src", "app", "beatsweep_levels");
const stemsTool = path.join(web, "tools", "src", "app", "beatsweep_stems");
const nodeLevels = path.join(web, "node-levels", "beatsweep_levels.js");
const SEED = "7";
const MINUTES = "3";

// Mean square per second of an IEEE-float stereo WAV, in dB (-120: silence).
function wavLevels(file) {
  const b = fs.readFileSync(file);
  let at = 12;
  let data = null;
  while (at + 8 <= b.length) {
    const id = b.toString("ascii", at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === "fmt ") {
      assert.equal(b.readUInt16LE(at + 8), 3, "the desktop's WAV is 32-bit float");
      assert.equal(b.readUInt16LE(at + 10), 2);
    }
    if (id === "data") { data = b.subarray(at + 8, at + 8 + size); break; }
    at += 8 + size + (size & 1);
  }
  assert.ok(data, "no samples in " + file);
  const f = new Float32Array(data.buffer.slice(data.byteOffset, data.byteOffset + data.length));
  const out = [];
  for (let s = 0; (s + 1) * 96000 <= f.length; s++) {
    let sum = 0;
    for (let i = s * 96000; i < (s + 1) * 96000; i++) sum += f[i] * f[i];
    const ms = sum / 96000;
    out.push(ms > 1e-12 ? 10 * Math.log10(ms) : -120);
  }
  return out;
}

function compare(want, got, what) {
  const bad = [];
  for (let s = 0; s < Math.min(want.length, got.length); s++) {
    if (want[s] < -60 && got[s] < -60) continue;
    if (Math.abs(want[s] - got[s]) > 1) bad.push(`second ${s}: ${want[s]} dB, page ${got[s]} dB`);
  }
  assert.deepEqual(bad, [], `${what} is not as loud in the page as on the desktop`);
}

const beats = (file) => fs.readFileSync(file, "utf8").split("\n")
  .filter((l) => l.includes('"ev":"beat"'));

test("the page's mixer plays a seeded run as loud as the desktop, on the same beats", () => {
  for (const f of [desktopLevels, stemsTool, nodeLevels])
    assert.ok(fs.existsSync(f), `${f} is missing: scripts/web-test.sh builds it`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "beatsweep-sound-"));
  try {
    const run = ["--headless", "--seed", SEED, "--minutes", MINUTES, "--autoplay", "perfect"];
    // Quiet unless a run fails: its error then carries what it printed.
    const io = { stdio: ["ignore", "ignore", "pipe"], maxBuffer: 64 << 20 };
    execFileSync(desktopLevels, [...run, "--levels", path.join(dir, "desktop.json"),
      "--render-audio", path.join(dir, "desktop.wav"), "--trace", path.join(dir, "desktop.jsonl"),
      "--data-dir", path.join(dir, "d-data"), "--config-dir", path.join(dir, "d-config")], io);
    execFileSync(stemsTool, ["--decode", path.join(web, "stems"), "--out", path.join(dir, "raw")], io);
    // Node 18 and later have a fetch of their own, which Emscripten 3.1.6 would use for its
    // .wasm file as if it were a URL.
    const noFetch = Number(process.versions.node.split(".")[0]) >= 18 ? ["--no-experimental-fetch"] : [];
    execFileSync(process.execPath, [...noFetch, nodeLevels, ...run,
      "--levels", path.join(dir, "page.json"), "--stems-raw", path.join(dir, "raw"),
      "--assets", path.join(root, "assets"), "--trace", path.join(dir, "page.jsonl"),
      "--data-dir", path.join(dir, "p-data"), "--config-dir", path.join(dir, "p-config")], io);

    // The same beats: frame, game time and position, line for line.
    const desktopBeats = beats(path.join(dir, "desktop.jsonl"));
    assert.ok(desktopBeats.length > 150, `only ${desktopBeats.length} beats in the run`);
    assert.deepEqual(beats(path.join(dir, "page.jsonl")), desktopBeats);

    const desktop = JSON.parse(fs.readFileSync(path.join(dir, "desktop.json"), "utf8"));
    const page = JSON.parse(fs.readFileSync(path.join(dir, "page.json"), "utf8"));
    assert.equal(page.seconds, desktop.seconds);
    assert.ok(Object.keys(desktop.stems).length >= 8, "the run played too little music");
    // A stem whose notes had not come when its piece stopped is not in the desktop's levels
    // (the synthesizer never sounded it), while the page's clip played its silence: a stem
    // missing on one side is silent there, and must be silent on the other.
    const stems = new Set([...Object.keys(page.stems), ...Object.keys(desktop.stems)]);
    const silence = (like) => like.map(() => -120);
    for (const stem of [...stems].sort()) {
      const want = desktop.stems[stem] ?? silence(page.stems[stem]);
      compare(want, page.stems[stem] ?? silence(want), stem);
    }
    compare(wavLevels(path.join(dir, "desktop.wav")), page.mix, "the mix");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
