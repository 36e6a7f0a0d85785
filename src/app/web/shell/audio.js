// The page's sound (see WebAudio.h): an AudioContext at 48 kHz made on the first finger lift,
// click or key (a browser allows no sound before one; see the gestures below), a small
// AudioWorklet that plays the blocks the game posts at the context frames they are stamped
// with, and the stems packed at /stems, decoded by the browser and handed to the game's mixer, the short ones first.
//
// A browser without Web Audio or its worklets, or one that cannot decode the stems, gets one
// console line and a silent page that plays the same: the beat then keeps to the frame clock.
//
// The page (and its test) can read Module.beatsweepAudio: {state, blocks, decoded, failed,
// heardFrames (output frames so far that were not silence), unlockTries, fetched (the stems'
// addresses, for the service worker)}, and
// the memory the stems take: clipBytes now, peakClipBytes, heapBytes (the wasm heap, which
// never shrinks).
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var audio = { state: "waiting", blocks: 0, decoded: 0, failed: 0, heardFrames: 0, ctx: null,
                node: null, fetched: [] };
  Module.beatsweepAudio = audio;

  // Blocks of interleaved stereo floats, each stamped with the context frame of its first
  // frame; a frame no block covers (a stall on the main thread) is silence.
  var processor =
    "class BeatSweepOutput extends AudioWorkletProcessor {\n" +
    "  constructor() { super(); this.queue = []; this.heard = 0; this.told = 0;\n" +
    "    this.port.onmessage = (e) => this.queue.push(e.data); }\n" +
    "  process(inputs, outputs) {\n" +
    "    const left = outputs[0][0], right = outputs[0][1] || left, n = left.length;\n" +
    "    const now = currentFrame;\n" +
    "    left.fill(0); right.fill(0);\n" +
    "    const q = this.queue;\n" +
    "    while (q.length && q[0].at + q[0].data.length / 2 <= now) q.shift();\n" +
    "    for (let b = 0; b < q.length && q[b].at < now + n; ++b) {\n" +
    "      const block = q[b], data = block.data;\n" +
    "      const from = Math.max(now, block.at), to = Math.min(now + n, block.at + data.length / 2);\n" +
    "      for (let f = from; f < to; ++f) {\n" +
    "        const i = 2 * (f - block.at);\n" +
    "        left[f - now] = data[i]; right[f - now] = data[i + 1];\n" +
    "        if (data[i] !== 0 || data[i + 1] !== 0) this.heard++;\n" +
    "      }\n" +
    "    }\n" +
    // Twice a second: how many frames so far were not silence (the page's figures, its test).
    "    if (now - this.told >= 24000) { this.told = now; this.port.postMessage(this.heard); }\n" +
    "    return true;\n" +
    "  }\n" +
    "}\n" +
    "registerProcessor('beatsweep-output', BeatSweepOutput);\n";

  function silent(why) {
    audio.state = "silent";
    console.warn("beatsweep: no music in this browser (" + why + "); the game plays on silently, " +
                 "on the beat. A current Chrome, Firefox or Safari plays it.");
  }

  // The stems the game asks for (WebAudio: the short pieces at once, a song when it is about to
  // play, and the next one while the one before plays), fetched from stems/ next to the page (they are
  // not in its packed data: the page opens without them), decoded two at a time, the smallest
  // first, so what plays first is heard first; each joins its piece where it is. A song freed
  // from the heap is fetched again when it comes back (from the browser's cache or the service
  // worker's, not the network).
  var stemsOf = null;  // piece -> [{piece, stem, url, size}]
  var queue = [];
  // Two at a time: a browser decodes on threads of its own, so a song's four stems are ready in
  // about half the time of one after another, and at most two decoded stems wait in floats.
  var kInFlight = 2;
  var decoding = [];  // the items being fetched or decoded
  var firstError = null;
  // Converting a decoded stem into the game's 16-bit clip runs in slices of about this long, so
  // no animation frame waits for a whole song's samples (~75 ms at once on a laptop).
  var kSliceMs = 3;
  function readList() {
    stemsOf = {};
    var raw = Module._beatsweep_audio_stems();
    var text = UTF8ToString(raw);
    Module._free(raw);
    // The page's sizes.json lists the stems it was built with (index.html reads it).
    var sizes = Module.fileSizes || null;
    var count = 0;
    text.split("\n").forEach(function (line) {
      var parts = line.split(" ");
      if (parts.length !== 3) return;
      var url = "stems/" + parts[2];
      if (sizes && !(url in sizes)) return;
      var item = { piece: +parts[0], stem: +parts[1], url: url, size: sizes ? sizes[url] : 0 };
      (stemsOf[item.piece] = stemsOf[item.piece] || []).push(item);
      count++;
    });
    if (!count) silent("the page was built without its stems");
  }
  audio.want = function (piece) {
    if (!stemsOf) readList();
    (stemsOf[piece] || []).forEach(function (item) {
      if (decoding.indexOf(item) < 0 && queue.indexOf(item) < 0) queue.push(item);
    });
    queue.sort(function (a, b) { return a.size - b.size; });
    next();
  };
  audio.drop = function (piece) {
    queue = queue.filter(function (item) { return item.piece !== piece; });
  };
  function next() {
    while (decoding.length < kInFlight && queue.length) decode(queue.shift());
    // (A song made ahead may wait in `decoding` for room while the music plays.)
    if (!decoding.length && audio.failed) {
      if (audio.state !== "silent")
        silent(audio.failed + " stems could not be fetched or decoded: " + firstError);
    } else if (!audio.failed && audio.state === "starting" && audio.node && audio.decoded > 0) {
      audio.state = "playing";
    }
  }
  // The file, tried three times a second apart (a phone's connection drops for a moment).
  function fetchStem(url, tries) {
    return fetch(url).then(function (response) {
      if (!response.ok) throw new Error(url + ": HTTP " + response.status);
      if (audio.fetched.indexOf(url) < 0) audio.fetched.push(url);
      return response.arrayBuffer();
    }).catch(function (err) {
      if (tries <= 1) throw err;
      return new Promise(function (resolve) { setTimeout(resolve, 1000); })
        .then(function () { return fetchStem(url, tries - 1); });
    });
  }
  // Fills the clip's channel from `from` (floats in [-1, 1]) in slices; false as soon as the
  // clip is gone (the game freed the song meanwhile). The clip is in runs (a song's in pages of
  // the game's pool), and the heap may grow and move between slices: each run's address is
  // asked again each time.
  function fill(item, channel, from) {
    return new Promise(function (resolve) {
      var k = 0;
      function slice() {
        var until = performance.now() + kSliceMs;
        while (k < from.length) {
          var ptr = Module._beatsweep_audio_clip_data(item.piece, item.stem, channel, from.length, k);
          var run = Module._beatsweep_audio_clip_run();
          if (!ptr && !run) { resolve(false); return; }
          // A page the song has played and given back while this arrived (it joined late).
          if (!ptr) { k += run; continue; }
          var to = HEAP16.subarray(ptr >> 1, (ptr >> 1) + run);
          // Small steps between looks at the clock: the first slices run before the browser
          // has compiled this loop (a 16384-sample step took 39 ms there).
          var stop = Math.min(run, 2048), i = 0;
          while (i < run) {
            for (; i < stop; ++i, ++k) {
              var v = from[k] > 1 ? 1 : from[k] < -1 ? -1 : from[k];
              to[i] = Math.round(v * 32767);
            }
            if (performance.now() > until) break;
            stop = Math.min(run, i + 2048);
          }
          if (i < run) break;
        }
        if (k < from.length) setTimeout(slice, 0); else resolve(true);
      }
      slice();
    });
  }
  // How long a stem is and whether it is mono, read from its Ogg Opus file (the channel count in
  // its OpusHead, the frames from the last page's granule position less the pre-skip), so its
  // room is taken before it is decoded: a stem that waits for room (a song made ahead while the
  // one before plays) waits as its file, not as decoded floats. Null when the file says nothing.
  function opusSize(bytes) {
    var d = new DataView(bytes);
    if (bytes.byteLength < 47 || d.getUint32(0) !== 0x4f676753) return null;  // "OggS"
    var head = 27 + d.getUint8(26);
    if (d.getUint32(head) !== 0x4f707573) return null;  // "Opus"
    var channels = d.getUint8(head + 9), preSkip = d.getUint16(head + 10, true);
    for (var at = bytes.byteLength - 27; at >= 0; --at) {
      if (d.getUint32(at) !== 0x4f676753) continue;
      var granule = d.getUint32(at + 6, true) + d.getUint32(at + 10, true) * 4294967296;
      return granule > preSkip ? { frames: granule - preSkip, mono: channels === 1 ? 1 : 0 } : null;
    }
    return null;
  }
  // Stems are decoded by an offline context of their own, which needs no gesture: the music is
  // fetched and ready while the menu waits for the first touch. (A browser without one decodes
  // with the page's context once it exists.)
  var offline = null;
  function decoder() {
    if (!offline) {
      var Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
      try {
        offline = Offline ? new Offline(2, 48000, 48000) : null;
      } catch (e) {
        offline = null;
      }
      if (!offline) offline = audio.ctx;
    }
    return offline;
  }
  // The clip made in the game's heap; false when the game no longer wants the piece (a song
  // freed meanwhile). A song's waits while the songs' pool has too few pages free (the song
  // before it gives them back as it plays).
  function room(item, frames, mono) {
    return new Promise(function (resolve) {
      (function attempt() {
        if (Module._beatsweep_audio_clip(item.piece, item.stem, frames, mono)) resolve(true);
        else if (!Module._beatsweep_audio_wants(item.piece)) resolve(false);
        else setTimeout(attempt, 200);
      })();
    });
  }
  function decode(item) {
    decoding.push(item);
    var size = null;
    fetchStem(item.url, 3)
      .then(function (bytes) {
        size = opusSize(bytes);
        return (size ? room(item, size.frames, size.mono) : Promise.resolve(true)).then(function (ok) {
          if (!ok) return null;
          var ctx = decoder();
          if (!ctx) throw new Error("no audio context decodes here");
          return ctx.decodeAudioData(bytes);
        });
      })
      .then(function (buffer) {
        if (!buffer) return;
        var mono = buffer.numberOfChannels === 1 ? 1 : 0;
        var same = size && size.frames === buffer.length && size.mono === mono;
        return (same ? Promise.resolve(true) : room(item, buffer.length, mono)).then(function (ok) {
          return ok && fill(item, 0, buffer.getChannelData(0));
        }).then(function (ok) {
          return ok && (mono || fill(item, 1, buffer.getChannelData(1)));
        }).then(function (ok) {
          if (!ok) return;
          audio.decoded++;
          Module._beatsweep_audio_arrived(item.piece);
          item.done = true;
        });
      })
      .catch(function (err) {
        item.failed = true;
        audio.failed++;
        if (!firstError) firstError = (err && err.message) || String(err);
      })
      .then(function () {
        decoding.splice(decoding.indexOf(item), 1);
        // Freed and asked for again while this ran (its want found it still running).
        if (!item.done && !item.failed && Module._beatsweep_audio_wants(item.piece))
          queue.push(item);
        item.done = false;
        next();
      });
  }

  function start() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) { silent("no Web Audio"); return; }
    try {
      audio.ctx = new Context({ sampleRate: 48000, latencyHint: "interactive" });
    } catch (e) {
      silent("no 48 kHz audio context: " + e);
      return;
    }
    if (!audio.ctx.audioWorklet) { silent("no audio worklets"); return; }
    audio.state = "starting";
    audio.ctx.onstatechange = function () { audio.onStateChange(); };
    audio.ctx.resume();
    var url = URL.createObjectURL(new Blob([processor], { type: "application/javascript" }));
    audio.ctx.audioWorklet.addModule(url).then(function () {
      audio.node = new AudioWorkletNode(audio.ctx, "beatsweep-output",
                                        { numberOfInputs: 0, outputChannelCount: [2] });
      // From the next frame the game renders ahead of this context's clock (WebAudio).
      audio.node.port.onmessage = function (e) { audio.heardFrames = e.data; };
      audio.node.connect(audio.ctx.destination);
      next();
      // The game asks for its stems from its next frame on (audio.want).
    }, function (e) { silent("the audio worklet did not load: " + e); });
  }

  // The gestures a browser counts as the user's activation, which alone may start sound: a
  // finger's lift (touchend; its pointerup), a click, a mouse press, a key other than Escape. A
  // finger going down (touchstart, a finger's pointerdown) is not one: a context resumed there
  // stays suspended on a touch-only phone. Every such gesture tries again until the context runs
  // (a browser may refuse the first, or suspend the context later: a call, another tab's sound).
  var gestures = ["touchend", "pointerup", "click", "mousedown", "keydown"];
  audio.unlockTries = 0;
  function onGesture(e) {
    if (e.type === "keydown" && e.key === "Escape") return;
    if (audio.state === "silent") { stopListening(); return; }
    audio.unlockTries++;
    if (!audio.ctx) {
      start();
    } else if (audio.ctx.state !== "running") {
      audio.ctx.resume();
    }
    if (audio.ctx && audio.ctx.state === "running") stopListening();
  }
  function stopListening() {
    gestures.forEach(function (type) { document.removeEventListener(type, onGesture, true); });
  }
  gestures.forEach(function (type) { document.addEventListener(type, onGesture, true); });
  // A context that stops later (a phone's call, a device change) is resumed by the next gesture.
  audio.onStateChange = function () {
    if (audio.ctx && audio.ctx.state !== "running" && audio.state !== "silent")
      gestures.forEach(function (type) { document.addEventListener(type, onGesture, true); });
  };
});
