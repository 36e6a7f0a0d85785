// The page as a phone's app: one tab plays and saves at a time, saving survives the site's data
// being cleared under it.
//
// Run by scripts/web-test.sh (which installs chromium and playwright-core first):
//   node --test tests/web/app.test.js
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const {
  pageDir, shotDir, PHONE, serve, sleep, launch, peek, gesture, openPage, waitForLine, Trace,
  canvasPoint,
} = require("./page.js");

// What the menu has ready before the first tap, at least: the 12 stems of the short pieces
// (count-ins, the menu's loop, the clicks, the stings) and the first song's 5 (the tutorial).
const MENU_STEMS = 17;
const needPage = () => assert.ok(fs.existsSync(path.join(pageDir, "beatsweep.wasm")),
                                 `no page in ${pageDir}: build it with scripts/web.sh --build`);

// Until every write-back the page started has ended; its counts then.
async function savesSettled(cdp, seconds = 10) {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const s = await peek(cdp, "Module.beatsweepSaves");
    if (s.started === s.finished + s.failed || Date.now() > until) return s;
    await sleep(50);
  }
}
// Writes a file of our own into the save folder and has the page take it to IndexedDB.
const writeSave = (cdp, name) =>
  peek(cdp, `(FS.writeFile("/save/${name}", "x"), Module.beatsweepSync(), true)`);
// Whether IndexedDB itself (not the page's copy in memory) holds /save/NAME. Asked again when
// the connection was closed under it (the site's data being cleared just then).
async function stored(cdp, name) {
  for (let attempt = 0; ; attempt++) {
    try {
      return await storedOnce(cdp, name);
    } catch (e) {
      if (attempt >= 3 || !/connection was closed/.test(e.message)) throw e;
      await sleep(300);
    }
  }
}
const storedOnce = (cdp, name) => peek(cdp, `new Promise((resolve, reject) => {
  const open = indexedDB.open("/save");
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains("FILE_DATA")) { db.close(); resolve(false); return; }
    const get = db.transaction(["FILE_DATA"], "readonly").objectStore("FILE_DATA").get("/save/${name}");
    get.onsuccess = () => { db.close(); resolve(get.result !== undefined); };
    get.onerror = () => { db.close(); reject(get.error); };
  };
})`);
async function waitFor(cdp, expression, want, seconds, what) {
  const until = Date.now() + seconds * 1000;
  let got;
  while ((got = await peek(cdp, expression)) !== want) {
    if (Date.now() > until) assert.fail(`${what}: ${JSON.stringify(got)}, not ${JSON.stringify(want)}`);
    await sleep(100);
  }
}

test("one tab plays and saves: a second waits, takes over on Play here, the first saves no more; saving survives cleared site data",
     { timeout: 180000 }, async () => {
  needPage();
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
    const a = await openPage(context, origin + "/");
    assert.equal(await peek(a.cdp, "Module.beatsweepPlayer"), "playing");

    // A second tab of the same browser: it says so and does not start the game.
    const bPage = await context.newPage();
    const bTrace = new Trace(bPage);
    await bPage.goto(origin + "/");
    const b = { page: bPage, trace: bTrace, cdp: await context.newCDPSession(bPage) };
    await waitFor(b.cdp, "document.getElementById('notice').style.display", "flex", 30,
                  "the second tab's notice");
    await sleep(1500);
    assert.equal(await peek(b.cdp, "Module.beatsweepPlayer"), "waiting");
    assert.ok(!b.trace.other.some((l) => /^web: first frame drawn/.test(l)),
              "the second tab started the game while the first plays" + b.trace.tail());
    assert.match(await peek(b.cdp, "document.getElementById('notice-text').textContent"), /another tab/);
    await b.page.screenshot({ path: path.join(shotDir, "open-elsewhere.png") });

    // Play here (a tap on the card's button): the first tab saves, stops and lets go.
    const button = await peek(b.cdp, `(() => { const r = document.getElementById("notice-button")
      .getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2, h: r.height }; })()`);
    assert.ok(button.h >= 44, `the button is ${button.h} CSS px tall`);
    await gesture(b.cdp, button, 0, 0);
    await waitForLine(b.trace, /^web: first frame drawn/, 30);
    await waitFor(a.cdp, "Module.beatsweepPlayer", "elsewhere", 10, "the first tab after Play here");
    assert.equal(await peek(b.cdp, "Module.beatsweepPlayer"), "playing");

    // The second tab saves something; the first, hidden now (a phone puts it away), must not
    // write its older copy over it.
    const before = await savesSettled(a.cdp);
    await writeSave(b.cdp, "second-tab");
    const bSaves = await savesSettled(b.cdp);
    assert.ok(bSaves.finished > 0 && bSaves.failed === 0, `second tab's saves ${JSON.stringify(bSaves)}`);
    await peek(a.cdp, "(window.dispatchEvent(new Event('pagehide')), Module.beatsweepSync(), true)");
    await sleep(500);
    const after = await savesSettled(a.cdp);
    assert.equal(after.started, before.started, "the first tab wrote after handing over");
    assert.ok(after.refused > 0);
    assert.ok(await stored(b.cdp, "second-tab"), "the second tab's save was overwritten");

    // The site's data cleared with the game open: the next save works again.
    await b.cdp.send("Storage.clearDataForOrigin", { origin, storageTypes: "indexeddb" });
    assert.equal(await stored(b.cdp, "second-tab"), false, "the clear took nothing away");
    await writeSave(b.cdp, "after-clear");
    const cleared = await savesSettled(b.cdp);
    assert.equal(cleared.failed, 0, `saves after the clear: ${JSON.stringify(cleared)}` + b.trace.tail());
    assert.ok(await stored(b.cdp, "after-clear"), "no save after the site's data was cleared");
    assert.ok(await stored(b.cdp, "second-tab"), "the whole folder is written again");

    // Both closed, a new tab plays at once, from what the last player saved.
    await a.page.close();
    await b.page.close();
    const c = await openPage(context, origin + "/");
    assert.equal(await peek(c.cdp, "FS.analyzePath('/save/after-clear').exists"), true);
  } finally {
    await browser.close();
    server.close();
  }
});

// The first visit on a phone's connection: 10 Mbit/s down, 40 ms round trips (CDP's network
// emulation, on a fresh profile). The menu needs the code, the art and the fonts only, sent
// compressed; the music streams in after the first frame. The figures (bytes and the page's
// own first-frame time) are printed; the bytes are held to the 4 MB a phone should wait for.
test("a first visit at 10 Mbit/s: the menu on at most 4 MB, a loading bar with the logo, the music streamed in behind",
     { timeout: 180000 }, async () => {
  needPage();
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
    const page = await context.newPage();
    const trace = new Trace(page);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions", {
      offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8,
    });
    const urls = new Map();
    const done = [];  // {url, bytes, at}
    let firstFrameAt = null;
    cdp.on("Network.requestWillBeSent", (e) => urls.set(e.requestId, { url: e.request.url, at: Date.now() }));
    cdp.on("Network.loadingFinished", (e) => {
      const r = urls.get(e.requestId);
      if (r) done.push({ url: r.url, bytes: e.encodedDataLength, asked: r.at, at: Date.now() });
    });
    page.on("console", (m) => { if (firstFrameAt === null && /^web: first frame drawn/.test(m.text())) firstFrameAt = Date.now(); });
    await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: "commit" });
    // The loading card: the logo over a bar that fills.
    let loading = null;
    const until = Date.now() + 30000;
    while (firstFrameAt === null && Date.now() < until) {
      const l = await peek(cdp, `(() => { const bar = document.querySelector("#bar div");
        const logo = document.querySelector("#loader img");
        return { shown: getComputedStyle(document.getElementById("loader")).display !== "none",
                 bar: bar ? parseFloat(bar.style.width) || 0 : -1,
                 logo: !!logo && logo.complete && logo.naturalWidth > 0 }; })()`).catch(() => null);
      if (l && l.shown && l.logo && l.bar > 20 && l.bar < 90 && !loading) {
        loading = l;
        await page.screenshot({ path: path.join(shotDir, "loading.png") });
      }
      await sleep(100);
    }
    const first = await waitForLine(trace, /^web: first frame drawn (\d+) ms/, 60);
    const before = done.filter((d) => d.at <= firstFrameAt);
    const menuBytes = before.reduce((sum, d) => sum + d.bytes, 0);
    console.log(`throttled first visit (10 Mbit/s, 40 ms RTT): first frame ${first[1]} ms after the page started, ` +
                `${(menuBytes / 1e6).toFixed(2)} MB in ${before.length} responses before it`);
    for (const d of before) console.log(`  ${(d.bytes / 1e3).toFixed(0).padStart(7)} kB ${new URL(d.url).pathname}`);
    assert.ok(loading, "no loading bar with the logo while the page loaded");
    assert.ok(menuBytes <= 4e6, `${menuBytes} bytes before the menu`);
    assert.ok(!before.some((d) => /\/stems\//.test(d.url)), "music fetched before the first frame");
    assert.ok(!await peek(cdp, "getComputedStyle(document.getElementById('loader')).display !== 'none'"),
              "the loading card stays over the game");

    // Behind the menu, before any touch: the short pieces and the first song arrive and decode.
    const soundBy = Date.now() + 60000;
    let decoded = 0;
    while (Date.now() < soundBy && (decoded = await peek(cdp, "Module.beatsweepAudio.decoded")) < MENU_STEMS) await sleep(250);
    // (Their sizes from the page's list: once the service worker controls the page, the network
    // sees its requests, not the page's.)
    const music = await peek(cdp, `Module.beatsweepAudio.fetched.reduce((sum, u) => sum + (Module.fileSizes[u] || 0), 0)`);
    console.log(`then ${decoded} stems, ${(music / 1e6).toFixed(2)} MB, decoded ` +
                `${((Date.now() - firstFrameAt) / 1000).toFixed(1)} s after the first frame`);
    assert.ok(decoded >= MENU_STEMS, `only ${decoded} stems decoded behind the menu` + trace.tail());
  } finally {
    await browser.close();
    server.close();
  }
});

// Installable and offline: the manifest and its icons as a browser reads them, nothing the
// browser holds against installing; a second visit with the network gone starts and plays its
// music from the service worker's caches; a new build is fetched during the next visit and
// runs from the start after it. Served from a copy of the page, which the update case changes.
test("installable and offline: a manifest, icons, a second visit without the network, an update at the next start",
     { timeout: 240000 }, async () => {
  needPage();
  const site = fs.mkdtempSync(path.join(os.tmpdir(), "beatsweep-site-"));
  fs.cpSync(pageDir, site, { recursive: true });
  const server = await serve(site);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
    let visit = await openPage(context, url);
    const manifest = await visit.cdp.send("Page.getAppManifest");
    assert.deepEqual(manifest.errors, [], "the manifest's errors");
    const app = JSON.parse(manifest.data);
    assert.equal(app.name, "Beat Sweep");
    assert.equal(app.display, "standalone");
    assert.equal(app.orientation, "portrait");
    assert.match(app.theme_color, /^#[0-9a-f]{6}$/);
    for (const size of ["192x192", "512x512"])
      assert.ok(app.icons.some((i) => i.sizes === size && i.type === "image/png"), `an icon of ${size}`);
    for (const icon of app.icons) {
      const got = await peek(visit.cdp, `fetch(${JSON.stringify(icon.src)}).then(async (r) =>
        ({ ok: r.ok, type: r.headers.get("content-type"), bytes: (await r.arrayBuffer()).byteLength }))`);
      assert.ok(got.ok && /^image\//.test(got.type) && got.bytes > 500, `${icon.src}: ${JSON.stringify(got)}`);
    }

    // The worker takes over, keeps the page and every stem the game fetched.
    const kept = async (cdp) => peek(cdp, `(async () => {
      const out = { page: 0, music: 0, names: await caches.keys() };
      for (const name of out.names) {
        const n = (await (await caches.open(name)).keys()).length;
        if (name.startsWith("beatsweep-page-")) out.page += n; else out.music += n;
      }
      out.controlled = !!navigator.serviceWorker.controller;
      out.fetched = Module.beatsweepAudio.fetched.length;
      out.decoded = Module.beatsweepAudio.decoded;
      return out; })()`);
    let cached;
    const until = Date.now() + 90000;
    do {
      await sleep(500);
      cached = await kept(visit.cdp);
    } while (Date.now() < until &&
             !(cached.controlled && cached.page >= 11 && cached.decoded >= MENU_STEMS && cached.music >= cached.fetched));
    console.log(`first visit kept: ${JSON.stringify(cached)}`);
    assert.ok(cached.controlled && cached.page >= 11, `the page's cache: ${JSON.stringify(cached)}`);
    assert.ok(cached.music >= cached.fetched && cached.fetched >= MENU_STEMS, `the music's cache: ${JSON.stringify(cached)}`);
    // (A test's browser context is a private one, which no browser installs from: that one
    // reason is the context's, not the page's.)
    const installable = (await visit.cdp.send("Page.getInstallabilityErrors")).installabilityErrors
      .filter((e) => e.errorId !== "in-incognito");
    assert.deepEqual(installable, [], "chromium would not install the page");

    // Offline: the next start draws its menu and decodes its music from the caches.
    await visit.page.close();
    await context.setOffline(true);
    visit = await openPage(context, url);
    const offlineBy = Date.now() + 60000;
    let sound;
    while (Date.now() < offlineBy &&
           (sound = await peek(visit.cdp, "({ decoded: Module.beatsweepAudio.decoded, failed: Module.beatsweepAudio.failed })")).decoded < MENU_STEMS)
      await sleep(250);
    console.log(`offline visit: ${JSON.stringify(sound)}`);
    assert.ok(sound.decoded >= MENU_STEMS && sound.failed === 0, `music offline: ${JSON.stringify(sound)}` + visit.trace.tail());
    await visit.page.close();
    await context.setOffline(false);

    // A new build on the server (its page and its worker changed; no compressed copies of
    // those two, so these are what is sent). The next visit finds it and keeps it; the one
    // after starts on it.
    const html = path.join(site, "index.html");
    fs.writeFileSync(html, fs.readFileSync(html, "utf8").replace("</body>", "<!-- build 2 -->\n</body>"));
    const sw = path.join(site, "sw.js");
    fs.writeFileSync(sw, fs.readFileSync(sw, "utf8").replace(/const PAGE_VERSION = "[^"]*"/, 'const PAGE_VERSION = "build-2"'));
    for (const f of ["index.html", "sw.js"]) for (const ext of [".gz", ".br"]) fs.rmSync(path.join(site, f + ext), { force: true });
    visit = await openPage(context, url);
    // The new build's worker installs during this visit (its cache filled); it takes over at
    // once or, if the old one is busy, when this tab closes.
    const installed = `navigator.serviceWorker.getRegistration().then(async (r) => ({
      caches: await caches.keys(),
      installing: !!(r && r.installing) }))`;
    const updateBy = Date.now() + 60000;
    let state;
    while (Date.now() < updateBy &&
           !((state = await peek(visit.cdp, installed)).caches.includes("beatsweep-page-build-2") &&
             !state.installing))
      await sleep(250);
    assert.ok(state.caches.includes("beatsweep-page-build-2"), `no new build found: ${JSON.stringify(state)}`);
    await visit.page.close();
    visit = await openPage(context, url);
    const pageCaches = (list) => list.filter((n) => n.startsWith("beatsweep-page-"));
    const names = await peek(visit.cdp, "caches.keys()");
    assert.deepEqual(pageCaches(names), ["beatsweep-page-build-2"], "the old page's cache stays");
    assert.equal(names.length, 2, `the music's cache is kept: ${names}`);
    assert.ok(await peek(visit.cdp, "document.documentElement.outerHTML.includes('build 2')"),
              "the start after the update runs the new build");
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(site, { recursive: true, force: true });
  }
});

// What a phone's app does on the page: no Quit in the menu (a tap where it stood on the desktop
// quits nothing), Fullscreen from the options through the browser's Fullscreen API, and a hint
// to turn the phone upright when it is held sideways.
test("on a phone: no Quit, Fullscreen from the option, a rotate hint in landscape", { timeout: 120000 }, async () => {
  needPage();
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: PHONE, deviceScaleFactor: 3, isMobile: true,
                                               hasTouch: true });
    const v = await openPage(context, `http://127.0.0.1:${server.address().port}/`);
    await sleep(1000);
    await gesture(v.cdp, canvasPoint(PHONE, 0, 0), 0, 0);  // past the first launch's intro
    await sleep(2500);
    // Quit's place: the bottom right corner button (130, 190 canvas pixels in from the corner).
    await gesture(v.cdp, canvasPoint(PHONE, 540 - 130, -960 + 190), 0, 0);
    await sleep(1500);
    assert.ok(!v.trace.other.some((l) => /the game quit/.test(l)), "a tap on the menu quit the page");
    assert.equal(await peek(v.cdp, "getComputedStyle(document.getElementById('notice')).display"), "none",
                 "a card over the menu");

    // OPTIONS, then its Fullscreen row: for fingers the 7th row shown, under the SOUND and
    // DISPLAY headings (50 canvas pixels each) from y = 805, 140 a row (the key rows are left
    // out on a phone).
    await gesture(v.cdp, canvasPoint(PHONE, 0, -878), 0, 0);
    await sleep(1000);
    await gesture(v.cdp, canvasPoint(PHONE, 0, 805 - 2 * 50 - 140 * 6 - 70), 0, 0);
    const until = Date.now() + 5000;
    let full = false;
    while (Date.now() < until && !(full = await peek(v.cdp, "!!document.fullscreenElement"))) await sleep(100);
    assert.ok(full, "the Fullscreen option did not take the page to fullscreen: " +
              JSON.stringify(await peek(v.cdp, "Module.beatsweepFullscreen || null")));
    await gesture(v.cdp, canvasPoint(PHONE, 0, 690 - 150 * 6), 0, 0);
    const out = Date.now() + 5000;
    while (Date.now() < out && (full = await peek(v.cdp, "!!document.fullscreenElement"))) await sleep(100);
    assert.ok(!full, "turning the option off left fullscreen on");

    // Sideways: the hint covers the game; upright again, it goes.
    const hint = () => peek(v.cdp, "getComputedStyle(document.getElementById('rotate')).display");
    assert.equal(await hint(), "none");
    await v.page.setViewportSize({ width: PHONE.height, height: PHONE.width });
    await sleep(500);
    assert.equal(await hint(), "flex", "no rotate hint in landscape");
    await v.page.screenshot({ path: path.join(shotDir, "rotate-hint.png") });
    await v.page.setViewportSize(PHONE);
    await sleep(500);
    assert.equal(await hint(), "none");
  } finally {
    await browser.close();
    server.close();
  }
});

// Pictures of the menu, the shop, the options and a run at two phones' sizes (touch) and a
// small desktop window (mouse), into build/web/shots/<width>x<height>-<screen>.png, for a
// person to look at. Each opens the menu fresh and presses its button as a player would.
test("pictures of the menu, the shop, the options and a run at 390x844, 360x640 and 1024x768",
     { timeout: 240000 }, async () => {
  needPage();
  fs.mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.address().port}/?no-intro`;
  const browser = await launch();
  try {
    for (const screen of [{ width: 390, height: 844, phone: true }, { width: 360, height: 640, phone: true },
                          { width: 1024, height: 768, phone: false }]) {
      const size = { width: screen.width, height: screen.height };
      const context = await browser.newContext(screen.phone
        ? { viewport: size, deviceScaleFactor: 3, isMobile: true, hasTouch: true }
        : { viewport: size });
      const press = async (v, x, y) => {
        const at = canvasPoint(size, x, y);
        if (screen.phone) await gesture(v.cdp, at, 0, 0); else await v.page.mouse.click(at.x, at.y);
      };
      const name = (what) => path.join(shotDir, `${screen.width}x${screen.height}-${what}.png`);
      for (const [what, button, wait] of [["menu", null, 0], ["shop", [0, -360], 1500],
                                          ["options", [0, -878], 1500], ["run", [0, -200], 14000]]) {
        const v = await openPage(context, url);
        await sleep(2000);
        if (button) {
          await press(v, ...button);
          await sleep(wait);
        }
        await v.page.screenshot({ path: name(what) });
        await v.page.close();
      }
      await context.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
});
