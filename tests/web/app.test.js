// The page as a phone's app: one tab plays and saves at a time, saving survives the site's data
// being cleared under it.
//
// Run by scripts/web-test.sh (which installs chromium and playwright-core first):
//   node --test tests/web/app.test.js
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { pageDir, shotDir, PHONE, serve, sleep, launch, peek, gesture, openPage, waitForLine, Trace } =
  require("./page.js");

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
