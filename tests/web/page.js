// What the browser tests share: the page served on a free loopback port, chromium with its
// default rules, reading the page without lending it a gesture, the game's trace from the
// console, real touches and where things are on a phone's screen.
"use strict";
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
// Each file as its brotli or gzip copy (made with the page) when the browser takes one, as
// scripts/web.sh serves it.
function serve(dir) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                  ".data": "application/octet-stream", ".json": "application/json",
                  ".svg": "image/svg+xml", ".png": "image/png", ".opus": "audio/ogg",
                  ".webmanifest": "application/manifest+json" };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(dir, name === "/" ? "index.html" : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const accept = req.headers["accept-encoding"] || "";
    let send = file;
    const headers = { "Content-Type": types[path.extname(file)] || "application/octet-stream",
                      "Cache-Control": "no-cache", "Vary": "Accept-Encoding" };
    for (const [ext, encoding] of [[".br", "br"], [".gz", "gzip"]]) {
      if (accept.includes(encoding) && fs.existsSync(file + ext)) {
        send = file + ext;
        headers["Content-Encoding"] = encoding;
        break;
      }
    }
    headers["Content-Length"] = fs.statSync(send).size;
    res.writeHead(200, headers);
    fs.createReadStream(send).pipe(res);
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
// The same for any screen: a point of the 1920-pixel-tall UI canvas, from its centre (y up).
function canvasPoint(screen, x, y) {
  const h = Math.min(screen.height, (screen.width * 16) / 9);
  return { x: screen.width / 2 + (x * h) / 1920, y: screen.height / 2 - (y * h) / 1920 };
}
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

// Chromium with its default policies (sound only after a gesture the browser accepts); no
// sandbox only for root, which it refuses to sandbox.
function launch() {
  const args = ["--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--no-first-run"];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return chromium.launch({ executablePath: browserPath, args });
}
// Reads the page without lending it a gesture: playwright's page.evaluate runs as the user's
// gesture, which would let the page start its sound before any touch.
async function peek(cdp, expression) {
  const r = await cdp.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true,
                                                 userGesture: false });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text} ${JSON.stringify(r.exceptionDetails.exception)}`);
  return r.result.value;
}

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

// Times the main thread's work in every animation frame of the context's pages from their start
// (requestAnimationFrame wrapped before the page's code runs): window.__frames, in ms.
function timeFrames(context) {
  return context.addInitScript(() => {
    const frames = (window.__frames = []);
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => raf((t) => {
      const start = performance.now();
      try { cb(t); } finally { frames.push(performance.now() - start); }
    });
  });
}
// "p50 X ms, p99 Y ms, max Z ms over N frames" of the times in ms.
function frameFigures(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] || 0;
  return { p50: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1] || 0, frames: sorted.length,
           over20: sorted.filter((t) => t > 20).length };
}

module.exports = {
  root, pageDir, shotDir, PHONE, TRAVEL_SECONDS, POOLS, serve, world, canvasFromCentre, canvasPoint,
  LANE_X,
  ZONE_Y, Trace, sleep, launch, peek, touch, gesture, GESTURES, gestureFor, pressPlay, openPage,
  waitForLine, timeFrames, frameFigures,
};
