// A run played in the page verifies natively: the page (its autoplay player, with its sound on
// the page's audio clock after a first tap) records its visit and keeps the best run's replay
// beside its progress; the test takes that replay out of the page and plays it again in the
// desktop build, headless (`beatsweep --headless --replay`), and with the leaderboard service's
// verifier (`beatsweep-leaderboard verify`): both must earn the score the page claims. Any
// arithmetic or library draw that differs between WebAssembly and x86-64 makes the re-play
// diverge, and this test fail.
//
// The tutorial is done first in the native game (a few seconds headless), and its progress is
// put into the page's save, so that the page's first run is a real one (a minute or so).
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
const { root, pageDir, PHONE, serve, sleep, launch, peek, gesture, openPage, canvasPoint } =
  require("./page.js");

const native = process.env.BEATSWEEP_NATIVE_BUILD || path.join(root, "build", "ci");
const game = path.join(native, "src", "app", "beatsweep");
const verifier = path.join(native, "server", "beatsweep-leaderboard");
const BOARD_FILE = "best-beatsweep.highscores.replay";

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
    await v.page.close();

    // The visit to verify: the sloppy player from that progress, its first run to the end.
    v = await openPage(context, `${base}?autoplay=sloppy&seed=3&trace`);
    await sleep(1000);
    await gesture(v.cdp, canvasPoint(PHONE, 0, 820), 0, 0);  // the sound's first tap
    const file = `/save/data/${BOARD_FILE}`;
    await waitUntil(v.cdp, `FS.analyzePath("${file}").exists`, 150,
                    "no best run's replay was kept" + `\n${v.trace.other.slice(-12).join("\n")}`);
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
    console.log(`native re-play: best ${summary.bestScore}, ${summary.runs.length} run(s), ` +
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
