// Runs before the game's main: the save folder and its trip to and from IndexedDB.
//
// /save is Emscripten's IDBFS: a folder in memory that FS.syncfs copies to the browser's
// IndexedDB (false) or back from it (true). main waits until the saved progress has been read
// back. After that, every change the game makes under /save (a file closed after writing, a
// rename, a removal: the settings store writes a temporary file and renames it over the old
// one) schedules one write-back at the end of the current task, so a frame that saves three
// files costs one sync. A sync that is asked for while one runs follows it.
//
// The page (and its test) can read Module.beatsweepSaves: {started, finished, failed}.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var saves = { started: 0, finished: 0, failed: 0 };
  Module.beatsweepSaves = saves;
  var running = false, again = false, scheduled = false;

  function sync() {
    scheduled = false;
    if (running) { again = true; return; }
    running = true;
    saves.started++;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) {
        saves.failed++;
        console.error("beatsweep: this browser did not keep the last save (" + err +
                      "); the game goes on and tries again at the next save. Private windows " +
                      "and full storage refuse it.");
      } else {
        saves.finished++;
      }
      if (again) { again = false; sync(); }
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

  // A tab that is hidden may never come back (a phone closes it): save now.
  function saveNow() {
    if (Module._beatsweep_web_save) Module._beatsweep_web_save();
    Module.beatsweepSync();
  }
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden") saveNow();
  });
  window.addEventListener("pagehide", saveNow);
});
