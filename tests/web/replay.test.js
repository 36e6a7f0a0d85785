// A run played in the page verifies natively: the page records its visit and keeps the best
// run's replay beside its progress; here its autoplay player (the sound on the page's audio
// clock after a first tap) scores and a person's taps beside it lose the run soon after. The
// test takes that replay out of the page and plays it again in the desktop build, headless
// (`beatsweep --headless --replay`), and with the leaderboard service's verifier
// (`beatsweep-leaderboard verify`): both must earn the score the page kept.
//
// The tutorial is done first in the native game (a fraction of a second headless), and its
// progress is put into the page's save, so that the page's first run is a real one.
//
// A second case plays the same seeded headless run (the tutorial, then a run) in the game built
// for WebAssembly, under node, and natively: the traces must be the same, byte for byte (any
// arithmetic or library draw of the simulation that differs between the builds shows there);
// and a run recorded in WebAssembly must re-play natively to the same trace.
//
// Run by scripts/web-test.sh:  node --test tests/web/replay.test.js
// The native build is build/ci (BEATSWEEP_NATIVE_BUILD to use another).
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { root, pageDir, PHONE, serve, sleep, launch, peek, gesture, openPage, canvasPoint, world,
        ZONE_Y } = require("./page.js");

const native = process.env.BEATSWEEP_NATIVE_BUILD || path.join(root, "build", "ci");
const game = path.join(native, "src", "app", "beatsweep");
const verifier = path.join(native, "server", "beatsweep-leaderboard");
const BOARD_FILE = "best-beatsweep.highscores.replay";
const nodeGame = path.join(root, "build", "web", "node-game", "beatsweep.js");

async function waitUntil(cdp, expression, seconds, what) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const got = await peek(cdp, expression);
    if (got) return got;
    if (Date.now() > until) assert.fail(`${what} within ${seconds} s`);
    await sleep(250);
  }
}

test("a run played in the page verifies in the desktop build and the service", { timeout: 300000 }, async () => {
  assert.ok(fs.existsSync(path.join(pageDir, "beatsweep.wasm")),
            `no page in ${pageDir}: build it with scripts/web.sh --build`);
  for (const exe of [game, verifier])
    assert.ok(fs.existsSync(exe), `no ${exe}: build it (cmake --preset ci && cmake --build --preset ci)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "beatsweep-web-replay-"));
  const server = await serve(pageDir);
  const browser = await launch();
  try {
    // The tutorial, done natively: its progress (settings.dat) goes into the page's save.
    const env = { ...process.env, BEATSWEEP_CONFIG_DIR: path.join(dir, "config"),
                  XDG_CONFIG_HOME: path.join(dir, "xdg"), XDG_DATA_HOME: path.join(dir, "xdg") };
    execFileSync(game, ["--headless", "--autoplay", "perfect", "--minutes", "3.2",
                        "--data-dir", path.join(dir, "tutorial")], { env, stdio: "ignore" });
    const settings = fs.readFileSync(path.join(dir, "tutorial", "settings.dat"));
    assert.match(settings.toString(), /TutorialDone=1/);

    const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
    const base = `http://127.0.0.1:${server.address().port}/`;
    let v = await openPage(context, base);
    await peek(v.cdp, `(() => { const before = Module.beatsweepSaves.finished;
      FS.writeFile("/save/data/settings.dat", Uint8Array.from(atob("${settings.toString("base64")}"),
                                                              (c) => c.charCodeAt(0)));
      Module.beatsweepSync(); return before; })()`);
    await waitUntil(v.cdp, "Module.beatsweepSaves.started === Module.beatsweepSaves.finished", 10,
                    "the progress was not saved");
    // This tab's game holds the progress it read: it saves nothing more (as a tab that handed
    // over), or its save at closing would write the tutorial undone again.
    await peek(v.cdp, `(Browser.mainLoop.pause(), Module.beatsweepPlayer = "elsewhere", true)`);
    await v.page.close();

    // The visit to verify: the sloppy autoplay player, with the sound on after a first tap, and
    // a person beside it who, once it has scored, taps the middle lane's zone over and over
    // (a miss each time there is nothing to clean), so that the run is lost within seconds.
    v = await openPage(context, `${base}?autoplay=sloppy&seed=3&trace`);
    await sleep(1000);
    await gesture(v.cdp, canvasPoint(PHONE, 0, 820), 0, 0);  // the sound's first tap
    const file = `/save/data/${BOARD_FILE}`;
    const until = Date.now() + 120000;
    while (!(await peek(v.cdp, `FS.analyzePath("${file}").exists`))) {
      if (Date.now() > until) {
        const evs = {};
        for (const l of v.trace.lines) evs[l.ev] = (evs[l.ev] || 0) + 1;
        assert.fail(`no best run's replay was kept within 120 s: ${JSON.stringify(evs)}` + v.trace.tail());
      }
      // Once lost, the offer to continue counts down by itself (the player declines) to the end.
      const seen = (ev) => v.trace.lines.some((l) => l.ev === ev);
      if (seen("hit") && !seen("lost")) await gesture(v.cdp, world(0, ZONE_Y), 0, 0);
      await sleep(150);
    }
    const heard = await peek(v.cdp, "Module.beatsweepAudio.heardFrames");
    const bytes = Buffer.from(await peek(v.cdp, `(() => { const b = FS.readFile("${file}");
      let s = ""; for (const c of b) s += String.fromCharCode(c); return btoa(s); })()`), "base64");
    const replay = path.join(dir, "page.replay");
    fs.writeFileSync(replay, bytes);
    assert.equal(bytes.subarray(0, 4).toString(), "BSRP");
    const over = v.trace.lines.find((l) => l.ev === "gameover");
    console.log(`page replay: ${bytes.length} bytes; the run over at ${over && over.t} s of game time; ` +
                `the page heard ${heard} frames of its music`);
    assert.ok(heard > 0, "the page's music never played: its beats were the frame clock's");

    // The desktop build, headless: the same run, to the score the page kept.
    const played = spawnSync(game, ["--headless", "--replay", replay, "--json"], { env, encoding: "utf8" });
    assert.equal(played.status, 0, `--replay failed:\n${played.stderr}`);
    const summary = JSON.parse(played.stdout);
    const verdict = spawnSync(verifier, ["verify", replay], { env, encoding: "utf8" });
    console.log(`native re-play: ${summary.frames} frames (the body ${bytes.readUInt32LE(8)} bytes before ` +
                `compression), best ${summary.bestScore}, ${summary.runs.length} run(s), ` +
                `ending "${summary.ending}"; the service's verifier: ${verdict.stdout.trim().split("\n").pop()}`);
    assert.ok(summary.bestScore > 0, "the page's run scored nothing");
    assert.equal(verdict.status, 0, `the verifier refused the page's replay:\n${verdict.stdout}${verdict.stderr}`);
    const claimed = /the replay earns (\d+)/.exec(verdict.stdout);
    assert.ok(claimed, `no score in the verifier's answer:\n${verdict.stdout}`);
    assert.equal(Number(claimed[1]), summary.bestScore);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test("a seeded headless run is the same in WebAssembly and natively, and its replay verifies natively", { timeout: 120000 }, () => {
  assert.ok(fs.existsSync(nodeGame), `no ${nodeGame}: build it with scripts/web.sh --build`);
  assert.ok(fs.existsSync(game), `no ${game}: build it (cmake --preset ci && cmake --build --preset ci)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "beatsweep-web-run-"));
  try {
    const env = { ...process.env, BEATSWEEP_ASSET_DIR: path.join(root, "assets"),
                  BEATSWEEP_CONFIG_DIR: path.join(dir, "config"), XDG_CONFIG_HOME: path.join(dir, "xdg"),
                  XDG_DATA_HOME: path.join(dir, "xdg") };
    const noFetch = Number(process.versions.node.split(".")[0]) >= 18 ? ["--no-experimental-fetch"] : [];
    const io = { env, stdio: ["ignore", "ignore", "pipe"], maxBuffer: 64 << 20 };
    const wasmGame = (args) => execFileSync(process.execPath, [...noFetch, nodeGame, ...args], io);
    const folders = (name) => ["--data-dir", path.join(dir, `${name}-data`),
                               "--config-dir", path.join(dir, `${name}-config`)];
    const trace = (name) => fs.readFileSync(path.join(dir, `${name}.jsonl`), "utf8");
    const same = (a, b, what) => {
      const x = a.split("\n"), y = b.split("\n");
      const i = x.findIndex((line, k) => line !== y[k]);
      assert.equal(i, -1, `${what} part at trace line ${i + 1}:\n  ${x[i]}\n  ${y[i]}`);
      return x.length - 1;
    };
    // The perfect player (it draws nothing): the tutorial, whose lanes are the generator's
    // draws, then minutes of a run.
    const perfect = (name) => ["--headless", "--autoplay", "perfect", "--seed", "3", "--minutes", "6",
                               "--trace", path.join(dir, `${name}.jsonl`), ...folders(name)];
    execFileSync(game, perfect("native"), io);
    wasmGame(perfect("wasm"));
    const lines = same(trace("native"), trace("wasm"), "the native and the WebAssembly runs");
    // The sloppy player draws with the standard library's distributions, which differ between
    // the two builds; its replay holds its gestures, so the replay plays the same natively.
    wasmGame(["--headless", "--autoplay", "sloppy", "--seed", "5", "--runs", "2", "--minutes", "8",
              "--continue", "video", "--trace", path.join(dir, "sloppy.jsonl"),
              "--record", path.join(dir, "sloppy.replay"), ...folders("sloppy")]);
    execFileSync(game, ["--headless", "--replay", path.join(dir, "sloppy.replay"),
                        "--trace", path.join(dir, "replayed.jsonl")], io);
    assert.match(trace("sloppy"), /"ev":"gameover"/);
    const replayed = same(trace("sloppy"), trace("replayed"), "the WebAssembly run and its native re-play");
    const verdict = spawnSync(verifier, ["verify", path.join(dir, "sloppy.replay")], { env, encoding: "utf8" });
    assert.equal(verdict.status, 0, `the verifier refused it:\n${verdict.stdout}${verdict.stderr}`);
    console.log(`the same ${lines} trace lines in WebAssembly and natively; a WebAssembly run's ` +
                `${replayed} lines again in its native re-play (${verdict.stdout.trim().split("\n").pop()})`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
