// A long autoplay run of the page in chromium, measured: the main thread's time in each
// animation frame (requestAnimationFrame wrapped before the page starts, so every frame's work
// is timed, the game's and the browser's callbacks), the longest other tasks (setTimeout
// callbacks: the stems' conversion slices, the saves), the gap between frames, and the
// WebAssembly memory every 10 s. One tap first, as a player's, so the music really plays.
//
//   scripts/web-test.sh --measure MINUTES     (default 10; prints the figures)
//
// It fails (exit status 1) when a song after the first joined late (each is made while the one
// before plays) or the WebAssembly memory went over 120 MiB.
//
// Figures move with the machine's load and chromium's software GPU: quote them with both.
"use strict";
const path = require("node:path");
const { pageDir, PHONE, serve, launch, peek, gesture, openPage, sleep, canvasPoint } = require("./page.js");

const minutes = Number(process.argv[2] || 10);

function pct(values, p) {
  if (!values.length) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

(async () => {
  const server = await serve(pageDir);
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
    await context.addInitScript(() => {
      const m = (window.__measure = { frames: [], gaps: [], tasks: [], slow: [], lastStart: 0 });
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (cb) => raf((t) => {
        const start = performance.now();
        if (m.lastStart) m.gaps.push(start - m.lastStart);
        m.lastStart = start;
        try { cb(t); } finally { m.frames.push(performance.now() - start); }
      });
      const timeout = window.setTimeout.bind(window);
      window.setTimeout = (cb, ms, ...rest) => timeout((...a) => {
        const start = performance.now();
        try { if (typeof cb === "function") cb(...a); } finally {
          const took = performance.now() - start;
          if (took > 4) m.tasks.push(took);
          if (took > 20) m.slow.push(`${took.toFixed(0)} ms: ${(cb && cb.name) || String(cb).slice(0, 60)}`);
        }
      }, ms, ...rest);
    });
    const v = await openPage(context, `http://127.0.0.1:${server.address().port}/?autoplay=perfect&log=info`);
    await sleep(1000);
    await gesture(v.cdp, canvasPoint(PHONE, 0, 820), 0, 0);  // the sound's first tap, on the title
    const t0 = Date.now();
    const curve = [];
    let frames = [], gaps = [], tasks = [];
    while (Date.now() - t0 < minutes * 60000) {
      await sleep(10000);
      const s = await peek(v.cdp, `(() => { const m = window.__measure;
        const out = { frames: m.frames, gaps: m.gaps, tasks: m.tasks, heap: HEAP8.length,
                      clips: Module.beatsweepAudio.clipBytes || 0, pool: Module.beatsweepAudio.poolBytes || 0,
                      used: Module.beatsweepAudio.mallocBytes || 0, ctx: Module.beatsweepAudio.ctx && Module.beatsweepAudio.ctx.state };
        m.frames = []; m.gaps = []; m.tasks = []; return out; })()`);
      frames = frames.concat(s.frames);
      gaps = gaps.concat(s.gaps);
      tasks = tasks.concat(s.tasks);
      const slow = s.frames.filter((f) => f > 20).length;
      curve.push({ min: ((Date.now() - t0) / 60000).toFixed(1), heapMiB: (s.heap / 1048576).toFixed(0),
                   clipsMB: (s.clips / 1e6).toFixed(1),
                   poolMB: (s.pool / 1e6).toFixed(1), mallocMB: (s.used / 1e6).toFixed(1), framesOver20ms: slow, maxFrameMs: Math.max(0, ...s.frames).toFixed(1) });
      console.log(JSON.stringify(curve[curve.length - 1]));
    }
    console.log(`tasks over 20 ms:\n  ${(await peek(v.cdp, "window.__measure.slow")).join("\n  ")}`);
    const late = v.trace.other.filter((l) => /joined .* late|decoded in/.test(l));
    console.log(`lines about the songs' stems:\n  ${late.join("\n  ")}`);
    console.log(`${minutes} min of autoplay (perfect) at 390x844 x3: ${frames.length} frames; ` +
                `main thread per frame p50 ${pct(frames, 50).toFixed(2)} ms, p99 ${pct(frames, 99).toFixed(2)} ms, ` +
                `max ${Math.max(...frames).toFixed(1)} ms, ${frames.filter((f) => f > 20).length} over 20 ms; ` +
                `gap between frames p99 ${pct(gaps, 99).toFixed(1)} ms; ` +
                `other tasks over 4 ms: ${tasks.length}, longest ${Math.max(0, ...tasks).toFixed(1)} ms; ` +
                `WebAssembly memory peak ${Math.max(...curve.map((c) => Number(c.heapMiB)))} MiB`);
    // The first song may start before the page has decoded it (autoplay presses Play at once, as
    // a player who taps within seconds of the page's start); every later one is made while the
    // one before it plays.
    const stemLines = v.trace.other.filter((l) => /joined .* late|decoded in/.test(l));
    const joinedLate = stemLines.slice(1).filter((l) => /joined .* late/.test(l));
    const peak = Math.max(...curve.map((c) => Number(c.heapMiB)));
    const songs = stemLines.length;
    if (joinedLate.length || peak > 120) {
      console.log(`FAILED: ${joinedLate.length} songs after the first joined late; memory peak ${peak} MiB (goal: 120)`);
      process.exitCode = 1;
    } else {
      console.log(`${songs} songs' stems made, none after the first joined late; memory peak ${peak} MiB`);
    }
  } finally {
    await browser.close();
    server.close();
  }
})();
