// Runs before beatsweep_levels' main under node (NODERAWFS: the machine's own files). mkdir of
// the root reaches FS.mkdir as "" (the trailing slash taken off) and answers ENOENT where
// POSIX says EEXIST, which the game's "mkdir -p" (one component at a time, from "/") would
// take for a refusal; as in pre.js. The game's asset folder comes from the environment
// (BEATSWEEP_ASSET_DIR), which Emscripten does not pass on by itself.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (process.env.BEATSWEEP_ASSET_DIR) ENV.BEATSWEEP_ASSET_DIR = process.env.BEATSWEEP_ASSET_DIR;
  var mkdir = FS.mkdir;
  FS.mkdir = function (path, mode) {
    try {
      return mkdir(path, mode);
    } catch (e) {
      if (e && e.errno !== 20 && FS.analyzePath(path === "" ? "/" : path).exists)
        throw new FS.ErrnoError(20);
      throw e;
    }
  };
});
