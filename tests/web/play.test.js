// The browser page on a phone: Debian's chromium (headless, driven by playwright-core) opens
// build/web/page at phone size with touch, taps PLAY, plays the tutorial with real touch events
// (a tap for the trash, swipes up, down, left and right for the rest), and reads the game's
// trace from the console to see each obstacle cleaned and graded. Two fingers at once are two
// fingers. A reload keeps the tutorial as done: PLAY then starts a real run. Pictures at phone
// size go to build/web/shots. The browser keeps its default rules: no sound before a gesture it
// accepts, and nothing here calls into the page as a gesture (see peek). The first tap's lift
// starts the music, which plays along on the page's audio clock (its level and beats against
// the desktop's are sound.test.js's). A second case plays a desktop browser with the mouse and
// the keys.
//
// Run by scripts/web-test.sh (which installs chromium and playwright-core first):
//   node --test tests/web/play.test.js
//
// Geometry, as the game lays it out (src/app/desktop/Letterbox.h, src/scenes/GameLayout.h): the
// 9:16 view as large as fits, centred; the camera shows 16 world units of height with the
// screen's top at y = 8; the UI canvas is 1920 canvas pixels tall. On the 390 x 844 phone the
// view is 390 x 693 CSS pixels at y 75, 43.3 CSS pixels a world unit: the lanes' centres
// x = -2.5, 0, 2.5 are at 87, 195, 303 and the judging zone (y = -4) at 595.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {
  pageDir, shotDir, PHONE, TRAVEL_SECONDS, POOLS, serve, world, canvasFromCentre, LANE_X, ZONE_Y,
  sleep, launch, peek, touch, gesture, GESTURES, gestureFor, pressPlay, openPage, waitForLine,
  Trace,
} = require("./page.js");

test("the page plays the tutorial by touch on a phone and remembers it", { timeout: 360000 }, async () => {
  assert.ok(fs.existsSync(path.join(pageDir, "beatsweep.wasm")),
            `no page in ${pageDir}: build it with scripts/web.sh --build`);
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.address().port}/?trace`;
  const browser = await launch();
  try {
    const context = await browser.newContext({
      viewport: PHONE, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    });
    let { page, trace, cdp, firstFrameMs } = await openPage(context, url);
    console.log(`first frame ${firstFrameMs} ms after the page started`);
    // The canvas is the phone's whole screen, at the device's pixels.
    const canvas = await peek(cdp, `(() => {
      const c = document.getElementById("canvas");
      return { w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight,
               scrollable: document.scrollingElement.scrollHeight > innerHeight };
    })()`);
    assert.deepEqual(canvas, { w: 1170, h: 2532, cw: 390, ch: 844, scrollable: false });
    await sleep(1500);
    await page.screenshot({ path: path.join(shotDir, "menu.png") });

    // No sound before a touch: the browser allows none.
    const heardBefore = await peek(cdp, "Module.beatsweepAudio.heardFrames");
    assert.equal(heardBefore, 0, "music before the first touch");

    // ---- PLAY, then the tutorial: each obstacle as it comes, until the game moves on
    const start = await pressPlay(page, cdp, trace);
    // The first tap (a finger's lift) started the sound: the context runs and the worklet
    // plays the game's blocks, not silence, within a few seconds of it.
    const heardBy = Date.now() + 8000;
    let heard = null;
    while (Date.now() < heardBy) {
      heard = await peek(cdp, `(() => { const a = Module.beatsweepAudio;
        return { context: a.ctx && a.ctx.state, heard: a.heardFrames, tries: a.unlockTries }; })()`);
      if (heard.context === "running" && heard.heard > 4800) break;
      await sleep(100);
    }
    console.log(`after the first tap: ${JSON.stringify(heard)}`);
    assert.equal(heard.context, "running", "the first tap did not start the page's audio" + trace.tail());
    assert.ok(heard.heard > 4800, `music after the first tap: ${heard.heard} frames heard`);
    const firstPhase = trace.since(start, "phase")[0] || (await trace.waitFor((l) => l.ev === "phase", 10, "phase"));
    assert.equal(firstPhase.phase, "TUTORIAL", "a fresh browser starts with the tutorial");
    const coming = [];
    const played = [];
    let read = start;
    let waiting = null;
    let over = false;
    let shotTaken = false;
    const deadline = Date.now() + 200000;
    while (!over && Date.now() < deadline) {
      for (; read < trace.lines.length; read++) {
        const l = trace.lines[read];
        if (l.ev === "spawn" && l.tutorial === true) {
          const kind = POOLS[l.pool];
          coming.push({ lane: l.lane, kind, gesture: gestureFor(kind, l.lane), arrives: l.t + TRAVEL_SECONDS });
        } else if (l.ev === "hit" && waiting) {
          waiting.hit = l;
          waiting = null;
        } else if (l.ev === "phase" && l.phase !== "TUTORIAL") {
          over = true;
        }
      }
      const now = trace.now();
      if (coming.length && now !== null && now >= coming[0].arrives) {
        assert.equal(waiting, null, `no hit for the ${waiting && waiting.kind} before the next` + trace.tail());
        const o = coming.shift();
        played.push(o);
        waiting = o;
        const [dx, dy] = GESTURES[o.gesture];
        console.log(`t ${now.toFixed(2)}: ${o.kind} in lane ${o.lane}, ${o.gesture}`);
        await gesture(cdp, world(LANE_X[o.lane], ZONE_Y), dx, dy);
        if (!shotTaken) {
          shotTaken = true;
          await page.screenshot({ path: path.join(shotDir, "tutorial.png") });
        }
      }
      await sleep(10);
    }
    assert.ok(over, "the tutorial did not end" + trace.tail());
    await page.screenshot({ path: path.join(shotDir, "run.png") });

    // The music played along: the first touch started the page's audio, every stem decoded,
    // and the game posted its mixed blocks to the audio clock every frame since.
    const sound = await peek(cdp, `(() => {
      const a = Module.beatsweepAudio;
      return { state: a.state, failed: a.failed, decoded: a.decoded, blocks: a.blocks,
               heard: a.heardFrames, context: a.ctx && a.ctx.state };
    })()`);
    console.log(`sound: ${JSON.stringify(sound)}`);
    assert.equal(sound.failed, 0, "stems the browser could not decode" + trace.tail());
    assert.equal(sound.state, "playing", "the page's music did not start" + trace.tail());
    assert.equal(sound.context, "running");
    assert.ok(sound.blocks > 100, `only ${sound.blocks} blocks of music reached the audio clock`);

    // Two rounds of the four lessons, every obstacle cleaned and graded by its own gesture.
    assert.equal(played.length, 8, "the tutorial's obstacles" + trace.tail());
    for (const o of played) {
      assert.ok(o.hit, `the ${o.kind} in lane ${o.lane} was not cleaned by ${o.gesture}` + trace.tail());
      assert.equal(o.hit.kind, o.kind);
      assert.ok(["GOOD", "GREAT", "EXCELLENT"].includes(o.hit.grade), `grade ${o.hit.grade}`);
    }
    const swipes = new Set(trace.since(start, "swipe").map((l) => l.dir));
    // The tutorial's drunks face one way or both; the other sideways swipe is made here, on
    // an empty stretch of the middle lane, and must be seen as one.
    for (const dir of ["SWIPE_LEFT", "SWIPE_RIGHT"]) {
      if (swipes.has(dir)) continue;
      const before = trace.lines.length;
      await gesture(cdp, world(0, 0), ...GESTURES[dir]);
      const until = Date.now() + 3000;
      while (Date.now() < until && !trace.since(before, "swipe").some((l) => l.dir === dir)) await sleep(25);
      if (trace.since(before, "swipe").some((l) => l.dir === dir)) swipes.add(dir);
    }
    for (const dir of ["SWIPE_UP", "SWIPE_DOWN", "SWIPE_LEFT", "SWIPE_RIGHT"])
      assert.ok(swipes.has(dir), `no ${dir} in the trace` + trace.tail());
    assert.ok(trace.since(start, "tap").length >= 2, "the trash was tapped" + trace.tail());

    // Two fingers at once are two fingers (0 and 1), each its own tap: on the judging zone of
    // the two outer lanes (the top of the screen is the score's and the pause button's).
    const before = trace.lines.length;
    const a = world(-2.5, ZONE_Y), b = world(2.5, ZONE_Y);
    await touch(cdp, "touchStart", [{ ...a, id: 1 }, { ...b, id: 2 }]);
    await sleep(60);
    await touch(cdp, "touchEnd", []);
    const until = Date.now() + 3000;
    let fingers = new Set();
    while (Date.now() < until && fingers.size < 2) {
      fingers = new Set(trace.since(before, "tap").map((l) => l.finger));
      await sleep(25);
    }
    assert.deepEqual([...fingers].sort(), [0, 1], "two fingers at once" + trace.tail());

    // ---- the tutorial is kept: wait for the save to reach IndexedDB, then reload
    const saved = Date.now() + 10000;
    while (Date.now() < saved) {
      const s = await peek(cdp, "Module.beatsweepSaves");
      if (s.finished > 0 && s.started === s.finished + s.failed) break;
      await sleep(100);
    }
    const saves = await peek(cdp, "Module.beatsweepSaves");
    assert.ok(saves.finished > 0 && saves.failed === 0, `saves: ${JSON.stringify(saves)}`);
    await page.close();
    ({ page, trace, cdp } = await openPage(context, url));
    await sleep(1000);
    const again = await pressPlay(page, cdp, trace);
    const phase = trace.since(again, "phase")[0] || (await trace.waitFor((l, i) => i >= again && l.ev === "phase", 10, "phase"));
    assert.notEqual(phase.phase, "TUTORIAL", "after a reload the tutorial is done" + trace.tail());
    await sleep(4000);
    await page.screenshot({ path: path.join(shotDir, "after-reload.png") });
    assert.equal(trace.lines.filter((l) => l.ev === "spawn" && l.tutorial === true).length, 0,
                 "no tutorial obstacles after the reload" + trace.tail());
  } finally {
    await browser.close();
    server.close();
  }
});

// A desktop browser: the mouse is finger 0 (a click on a link and on PLAY, a drag is a swipe),
// the keys are the game's (W a swipe up, the left arrow a swipe left), each press once, and the
// browser's back pauses the run.
test("a desktop browser plays with the mouse as finger 0 and with the keys", { timeout: 120000 }, async () => {
  assert.ok(fs.existsSync(path.join(pageDir, "beatsweep.wasm")),
            `no page in ${pageDir}: build it with scripts/web.sh --build`);
  const server = await serve(pageDir);
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
    const page = await context.newPage();
    const trace = new Trace(page);
    await page.goto(`http://127.0.0.1:${server.address().port}/?trace`);
    await waitForLine(trace, /^web: first frame drawn/, 60);
    // "Follow us" (130, 190 canvas pixels from the view's bottom left; the view is 405 x 720 at
    // x 437.5, 0.375 CSS pixels a canvas pixel) opens the social page in a new tab. The menu
    // takes presses once its intro is over: a click before that is made again.
    const opened = [];
    context.on("page", (tab) => opened.push(tab));
    for (let attempt = 0; attempt < 8 && !opened.length; attempt++) {
      await page.mouse.click(437.5 + 130 * 0.375, 720 - 190 * 0.375);
      const until = Date.now() + 2000;
      while (Date.now() < until && !opened.length) await sleep(50);
    }
    assert.equal(opened.length, 1, "Follow us opens one new tab" + trace.tail());
    assert.ok(page.url().startsWith("http://127.0.0.1:"), "the game's page stays where it is");
    await opened[0].close();
    // PLAY (200 canvas pixels below the centre) at (640, 435).
    let started = false;
    for (let attempt = 0; attempt < 6 && !started; attempt++) {
      await page.mouse.click(640, 435);
      const until = Date.now() + 4000;
      while (Date.now() < until && !(started = trace.lines.some((l) => l.ev === "entry"))) await sleep(50);
    }
    assert.ok(started, "a click on PLAY did not start a run" + trace.tail());
    const cdp = await context.newCDPSession(page);
    assert.equal(await peek(cdp, "Module.beatsweepAudio.ctx && Module.beatsweepAudio.ctx.state"),
                 "running", "a click starts the sound");
    // The clicks reached the game with the browser's own time stamps, not the frame's time.
    await waitForLine(trace, /^web: pointer events carry the browser's own time stamps/, 10);
    const swipesAfter = async (from, count) => {
      const until = Date.now() + 3000;
      while (Date.now() < until && trace.since(from, "swipe").length < count) await sleep(25);
      return trace.since(from, "swipe");
    };
    let from = trace.lines.length;
    await page.keyboard.press("w");
    await page.keyboard.press("ArrowLeft");
    const keyed = await swipesAfter(from, 2);
    assert.deepEqual(keyed.map((l) => l.dir), ["SWIPE_UP", "SWIPE_LEFT"], "keys" + trace.tail());
    from = trace.lines.length;
    await page.mouse.move(640, 600);
    await page.mouse.down();
    for (const y of [570, 540]) {  // a drag over a few frames, as a hand makes it
      await sleep(40);
      await page.mouse.move(640, y);
    }
    await sleep(40);
    await page.mouse.up();
    const dragged = await swipesAfter(from, 1);
    assert.ok(dragged.length >= 1, "a mouse drag is a swipe" + trace.tail());
    assert.equal(dragged[0].dir, "SWIPE_UP");
    assert.equal(dragged[0].finger, 0, "the mouse is finger 0");
    // The browser's back (a phone's back gesture), which lends the page no gesture, is the
    // game's back press: the run pauses and the page stays. (While the pause button is still
    // hidden at the start of the piece, back does nothing: a click on the street and again.)
    let paused = false;
    for (let attempt = 0; attempt < 8 && !paused; attempt++) {
      from = trace.lines.length;
      await peek(cdp, "(history.back(), true)");
      const until = Date.now() + 1500;
      while (Date.now() < until && !(paused = trace.since(from, "pause").length > 0)) await sleep(50);
      if (!paused) await page.mouse.click(640, 300);
    }
    assert.ok(paused, "the browser's back did not pause the run" + trace.tail());
    await sleep(300);
    assert.ok(page.url().startsWith("http://127.0.0.1:"), "the browser's back left the page");
  } finally {
    await browser.close();
    server.close();
  }
});
