// Runs before the game's main: the save folder, its trip to and from IndexedDB, and the one tab
// that may play.
//
// /save is Emscripten's IDBFS: a folder in memory that FS.syncfs copies to the browser's
// IndexedDB (false) or back from it (true). main waits until the saved progress has been read
// back. After that, every change the game makes under /save (a file closed after writing, a
// rename, a removal: the settings store writes a temporary file and renames it over the old
// one) schedules one write-back at the end of the current task, so a frame that saves three
// files costs one sync. A sync that is asked for while one runs follows it.
//
// One player, one save: a write-back replaces the whole stored folder with this tab's copy, so
// a second tab that played from an older copy would wipe what the first earned since. Only the
// tab that holds the Web Lock "beatsweep-player" reads the save and plays; it holds it until it
// closes or hands over. A tab that finds the lock taken says the game is open elsewhere and
// waits: it starts by itself when the other tab closes, or at once when its "Play here" asks the
// other tab (over a BroadcastChannel) to save, stop and let go. A tab that let go never writes
// again (its copy is old now): its own "Play here" reloads it. The lock rather than a version
// stamp in the store: a stamp can refuse a stale write but the stale tab would still have shown
// and spent coins the store no longer has; with the lock no tab ever runs on an old copy. A
// browser without Web Locks (or a page not on https or localhost) plays in every tab, as before,
// with one console line.
//
// Clearing the site's data while the page is open closes IndexedDB under it: the next write-back
// opens the database again (and writes the whole folder), so saving goes on.
//
// The page (and its test) can read Module.beatsweepSaves: {started, finished, failed, refused},
// and Module.beatsweepPlayer: "waiting", "playing", "elsewhere" (let go) or "unlocked".
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var saves = { started: 0, finished: 0, failed: 0, refused: 0 };
  Module.beatsweepSaves = saves;
  Module.beatsweepPlayer = "waiting";
  var running = false, again = false, scheduled = false;
  var onSynced = [];  // called once no write-back runs or waits
  var kLock = "beatsweep-player";  // the Web Lock and the BroadcastChannel of the playing tab

  // IDBFS keeps its database open for the page's life; one closed under it (the site's data
  // cleared) would fail every later write-back. Forgotten when closed, it is opened again.
  var getDB = IDBFS.getDB;
  IDBFS.getDB = function (name, callback) {
    getDB(name, function (err, db) {
      if (db && !db.beatsweepWatched) {
        db.beatsweepWatched = true;
        var forget = function () { if (IDBFS.dbs[name] === db) delete IDBFS.dbs[name]; };
        db.addEventListener("close", forget);
        db.addEventListener("versionchange", function () { forget(); db.close(); });
      }
      callback(err, db);
    });
  };

  function sync() {
    scheduled = false;
    if (Module.beatsweepPlayer === "elsewhere" || Module.beatsweepPlayer === "waiting") {
      saves.refused++;
      return;
    }
    if (running) { again = true; return; }
    running = true;
    saves.started++;
    var retried = false;
    FS.syncfs(false, function done(err) {
      if (err && !retried) {
        // Once more on a freshly opened database (see getDB above).
        retried = true;
        delete IDBFS.dbs["/save"];
        FS.syncfs(false, done);
        return;
      }
      running = false;
      if (err) {
        saves.failed++;
        console.error("beatsweep: this browser did not keep the last save (" + err +
                      "); the game goes on and tries again at the next save. Private windows " +
                      "and full storage refuse it.");
      } else {
        saves.finished++;
      }
      if (again) { again = false; sync(); return; }
      var waiting = onSynced;
      onSynced = [];
      waiting.forEach(function (f) { f(); });
    });
  }
  function schedule(path) {
    if (typeof path !== "string" || path.indexOf("/save/") !== 0 || scheduled) return;
    scheduled = true;
    setTimeout(sync, 0);
  }
  Module.beatsweepSync = function () { scheduled = true; sync(); };

  // mkdir of the root answers EINVAL here where POSIX says EEXIST, which the game's
  // "mkdir -p" (one component at a time, from "/") would take for a refusal.
  var mkdir = FS.mkdir;
  FS.mkdir = function (path, mode) {
    try {
      return mkdir(path, mode);
    } catch (e) {
      if (e && e.errno === 28 && FS.analyzePath(path).exists) throw new FS.ErrnoError(20);
      throw e;
    }
  };
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  addRunDependency("beatsweep-save-folder");
  becomePlayer(readSave);

  function readSave() {
    FS.syncfs(true, function (err) {
      if (err) {
        console.error("beatsweep: the saved progress could not be read from this browser (" + err +
                      "); the game starts from the beginning and saves again from now on");
      }
      var rename = FS.rename, unlink = FS.unlink, close = FS.close;
      FS.rename = function (from, to) { rename(from, to); schedule(to); };
      FS.unlink = function (path) { unlink(path); schedule(path); };
      FS.close = function (stream) {
        var wrote = stream && (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
        var path = stream && stream.path;
        close(stream);
        if (wrote) schedule(path);
      };
      removeRunDependency("beatsweep-save-folder");
    });
  }

  // ---- the one tab that plays (see the top of this file)
  function becomePlayer(then) {
    if (!navigator.locks || typeof BroadcastChannel === "undefined") {
      console.warn("beatsweep: this browser cannot tell the page's tabs apart (no Web Locks); " +
                   "play in one tab only, or a second one may save over the first's progress");
      Module.beatsweepPlayer = "unlocked";
      then();
      return;
    }
    var channel = new BroadcastChannel(kLock);
    var letGo = null;  // resolves the held lock
    function hold() {
      Module.beatsweepPlayer = "playing";
      if (Module.showNotice) Module.showNotice(null);
      then();
      return new Promise(function (resolve) { letGo = resolve; });
    }
    channel.onmessage = function (e) {
      if (e.data !== "hand-over" || !letGo) return;
      // Everything this tab changed goes to IndexedDB first, then it stops for good.
      saveNow();
      var release = letGo;
      letGo = null;
      var finish = function () {
        Module.beatsweepPlayer = "elsewhere";
        if (typeof Browser !== "undefined") Browser.mainLoop.pause();
        var audio = Module.beatsweepAudio;
        if (audio && audio.ctx) audio.ctx.suspend();
        if (Module.showNotice)
          Module.showNotice("Beat Sweep is now playing in another tab.", "Play here",
                            function () { location.reload(); });
        release();
      };
      if (running || scheduled) onSynced.push(finish); else finish();
    };
    navigator.locks.request(kLock, { ifAvailable: true }, function (lock) {
      if (lock) return hold();
      // Another tab plays: wait for it, or ask it to hand over.
      if (Module.showNotice)
        Module.showNotice("Beat Sweep is open in another tab.", "Play here", function () {
          channel.postMessage("hand-over");
        });
      navigator.locks.request(kLock, hold);
      return null;
    });
  }

  // A tab that is hidden may never come back (a phone closes it): save now. A tab that handed
  // over saves nothing more.
  function saveNow() {
    // Before the save was read back (a tab still waiting) there is nothing of ours to keep:
    // a write-back would store an empty folder.
    if (Module.beatsweepPlayer === "elsewhere" || Module.beatsweepPlayer === "waiting") return;
    if (Module._beatsweep_web_save) Module._beatsweep_web_save();
    Module.beatsweepSync();
  }
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") saveNow();
  });
  window.addEventListener("pagehide", saveNow);
});
