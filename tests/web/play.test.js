// The browser page on a phone: Debian's chromium (headless, driven by playwright-core) opens
// build/web/page at phone size with touch, taps PLAY, plays the tutorial with real touch events
// (a tap for the trash, swipes up, down, left and right for the rest), and reads the game's
// trace from the console to see each obstacle cleaned and graded. Two fingers at once are two
// fingers. A reload keeps the tutorial as done: PLAY then starts a real run. Pictures at phone
// size go to build/web/shots. The music plays along on the page's audio clock (its level and beats
// against the desktop's are sound.test.js's). A second case plays a desktop browser with the
// mouse and the keys.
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
const http = require("node:http");
const path = require("node:path");
const { chromium } = require("playwright-core");

const root = path.resolve(__dirname, "..", "..");
const pageDir = process.env.BEATSWEEP_WEB_PAGE || path.join(root, "build", "web", "page");
const shotDir = process.env.BEATSWEEP_WEB_SHOTS || path.join(root, "build", "web", "shots");
const browserPath = process.env.BEATSWEEP_CHROMIUM || "/usr/bin/chromium";

const PHONE = { width: 390, height: 844 };
const TRAVEL_SECONDS = 8.6;  // spawn to the zone's centre in the tutorial's slow lane
const SWIPE_CSS = 60;        // 180 screen pixels at a ratio of 3: far past the 20 a swipe needs
const POOLS = ["TRASH", "DRUNK", "LIQUID", "SOFA", "TABLE"];  // ObstacleManager's pool order

// ---- the page's files over HTTP on a port of this machine's loopback
function serve(dir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".data": "application/octet-stream" };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(dir, name === "/" ? "index.html" : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                         "Cache-Control": "no-store" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// ---- where things are on the phone's screen, in CSS pixels (y down)
const viewH = Math.min(PHONE.height, (PHONE.width * 16) / 9);
const viewW = (viewH * 9) / 16;
const viewX = (PHONE.width - viewW) / 2;
const viewY = (PHONE.height - viewH) / 2;
const world = (x, y) => ({ x: viewX + viewW / 2 + (x * viewH) / 16, y: viewY + ((8 - y) * viewH) / 16 });
const canvasFromCentre = (x, y) => ({ x: viewX + viewW / 2 + (x * viewH) / 1920,
                                      y: viewY + viewH / 2 - (y * viewH) / 1920 });
const LANE_X = [-2.5, 0, 2.5];
const ZONE_Y = -4;

// ---- the trace, as the page writes it to the console
class Trace {
  constructor(page) {
    this.lines = [];
    this.other = [];
    this.t = null;
    this.seen = 0;
    page.on("console", (msg) => this.add(msg.text()));
    page.on("pageerror", (err) => this.other.push("page error: " + err.message));
  }
  add(text) {
    for (const one of text.split("\n")) {
      if (one.startsWith("{")) {
        try {
          const line = JSON.parse(one);
          this.lines.push(line);
          if (typeof line.t === "number") { this.t = line.t; this.seen = Date.now(); }
          continue;
        } catch (e) { /* not a trace line */ }
      }
      this.other.push(one);
    }
  }
  // The game's clock: the last line's time plus the real time since (beats come every 0.67 s).
  now() { return this.t === null ? null : this.t + Math.min((Date.now() - this.seen) / 1000, 1.5); }
  since(index, ev) { return this.lines.slice(index).filter((l) => l.ev === ev); }
  tail() {
    return "\nlast trace lines:\n" + this.lines.slice(-12).map((l) => JSON.stringify(l)).join("\n") +
           "\nother console lines:\n" + this.other.slice(-12).join("\n");
  }
  async waitFor(pred, seconds, what) {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const found = this.lines.find(pred);
      if (found) return found;
      if (Date.now() > until) assert.fail(`no ${what} within ${seconds} s` + this.tail());
      await sleep(25);
    }
  }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- real touches, through the browser's own input pipeline (CDP Input.dispatchTouchEvent)
async function touch(cdp, type, points) {
  await cdp.send("Input.dispatchTouchEvent", {
    type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: p.id || 0, radiusX: 4, radiusY: 4 })),
  });
}
// One finger down at `at`, moved by (dx, dy) in two steps, and lifted; each step its own frame.
// (The game counts a swipe each time a finger has moved far enough since the last one, so a
// drag in many small steps is several swipes, as a real finger's is.)
async function gesture(cdp, at, dx, dy) {
  await touch(cdp, "touchStart", [at]);
  await sleep(60);
  if (dx || dy) {
    for (let i = 1; i <= 2; i++) {
      await touch(cdp, "touchMove", [{ x: at.x + (dx * i) / 2, y: at.y + (dy * i) / 2 }]);
      await sleep(30);
    }
  }
  await touch(cdp, "touchEnd", []);
}
const GESTURES = {
  TAP: [0, 0], SWIPE_UP: [0, -SWIPE_CSS], SWIPE_DOWN: [0, SWIPE_CSS],
  SWIPE_LEFT: [-SWIPE_CSS, 0], SWIPE_RIGHT: [SWIPE_CSS, 0],
};
function gestureFor(kind, lane) {
  switch (kind) {
    case "TRASH": return "TAP";
    case "SOFA": return "SWIPE_UP";
    case "TABLE": return "SWIPE_DOWN";
    case "DRUNK": return lane === 0 ? "SWIPE_LEFT" : "SWIPE_RIGHT";  // the way he faces
    default: return null;
  }
}

// Taps PLAY until the run's music enters (a tap before the menu takes input is made again).
async function pressPlay(page, cdp, trace) {
  const play = canvasFromCentre(0, -200);
  const from = trace.lines.length;
  for (let attempt = 0; attempt < 8; attempt++) {
    await gesture(cdp, play, 0, 0);
    const until = Date.now() + 5000;
    while (Date.now() < until) {
      const entry = trace.lines.slice(from).findIndex((l) => l.ev === "entry");
      if (entry >= 0) return from;
      await sleep(50);
    }
  }
  assert.fail("PLAY did not start a run" + trace.tail());
}

async function openPage(context, url) {
  const page = await context.newPage();
  const trace = new Trace(page);
  await page.goto(url);
  const first = await waitForLine(trace, /^web: first frame drawn (\d+) ms/, 60);
  const cdp = await context.newCDPSession(page);
  return { page, trace, cdp, firstFrameMs: Number(first[1]) };
}
async function waitForLine(trace, re, seconds) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    for (const l of trace.other) {
      const m = re.exec(l);
      if (m) return m;
    }
    if (Date.now() > until) assert.fail(`no console line ${re} within ${seconds} s` + trace.tail());
    await sleep(50);
  }
}

test("the page plays the tutorial by touch on a phone and remembers it", { timeout: 360000 }, async () => {
  assert.ok(fs.existsSync(path.join(pageDir, "beatsweep.wasm")),
            `no page in ${pageDir}: build it with scripts/web.sh --build`);
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.address().port}/?trace`;
  const browser = await chromium.launch({
    executablePath: browserPath,
    args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
           "--autoplay-policy=no-user-gesture-required"],
  });
  try {
    const context = await browser.newContext({
      viewport: PHONE, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
    });
    let { page, trace, cdp, firstFrameMs } = await openPage(context, url);
    console.log(`first frame ${firstFrameMs} ms after the page started`);
    // The canvas is the phone's whole screen, at the device's pixels.
    const canvas = await page.evaluate(() => {
      const c = document.getElementById("canvas");
      return { w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight,
               scrollable: document.scrollingElement.scrollHeight > innerHeight };
    });
    assert.deepEqual(canvas, { w: 1170, h: 2532, cw: 390, ch: 844, scrollable: false });
    await sleep(1500);
    await page.screenshot({ path: path.join(shotDir, "menu.png") });

    // ---- PLAY, then the tutorial: each obstacle as it comes, until the game moves on
    const start = await pressPlay(page, cdp, trace);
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
    const sound = await page.evaluate(() => {
      const a = Module.beatsweepAudio;
      return { state: a.state, failed: a.failed, decoded: a.decoded, blocks: a.blocks,
               context: a.ctx && a.ctx.state };
    });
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
      const s = await page.evaluate(() => Module.beatsweepSaves);
      if (s.finished > 0 && s.started === s.finished + s.failed) break;
      await sleep(100);
    }
    const saves = await page.evaluate(() => Module.beatsweepSaves);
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

// A desktop browser: the mouse is finger 0 (a click on a link and on PLAY, a drag is a swipe)
// and the keys are the game's (W a swipe up, the left arrow a swipe left), each press once.
test("a desktop browser plays with the mouse as finger 0 and with the keys", { timeout: 120000 }, async () => {
  assert.ok(fs.existsSync(path.join(pageDir, "beatsweep.wasm")),
            `no page in ${pageDir}: build it with scripts/web.sh --build`);
  const server = await serve(pageDir);
  const browser = await chromium.launch({
    executablePath: browserPath, args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader"],
  });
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
  } finally {
    await browser.close();
    server.close();
  }
});
