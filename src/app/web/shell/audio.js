// The page's sound (see WebAudio.h): an AudioContext at 48 kHz made on the first finger lift,
// click or key (a browser allows no sound before one; see the gestures below), a small
// AudioWorklet that plays the blocks the game posts at the context frames they are stamped
// with, and the stems packed at /stems, decoded by the browser and handed to the game's mixer, the short ones first.
//
// A browser without Web Audio or its worklets, or one that cannot decode the stems, gets one
// console line and a silent page that plays the same: the beat then keeps to the frame clock.
//
// The page (and its test) can read Module.beatsweepAudio: {state, blocks, decoded, failed,
// heardFrames (output frames so far that were not silence), unlockTries}, and
// the memory the stems take: clipBytes now, peakClipBytes, heapBytes (the wasm heap, which
// never shrinks).
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var audio = { state: "waiting", blocks: 0, decoded: 0, failed: 0, heardFrames: 0, ctx: null,
                node: null };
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
  // play), decoded two at a time, the smallest first, so what plays first is heard first; each
  // joins its piece where it is. The compressed files stay at /stems: a song freed from the
  // heap is decoded again from them when it comes back.
  var stemsOf = null;  // piece -> [{piece, stem, path, size}]
  var queue = [];
  // Two at a time: a browser decodes on threads of its own, so a song's four stems are ready in
  // about half the time of one after another, and at most two decoded stems wait in floats.
  var kInFlight = 2;
  var decoding = [];  // the items being decoded
  var firstError = null;
  function readList() {
    stemsOf = {};
    var raw = Module._beatsweep_audio_stems();
    var text = UTF8ToString(raw);
    Module._free(raw);
    var count = 0;
    text.split("\n").forEach(function (line) {
      var parts = line.split(" ");
      if (parts.length !== 3) return;
      var path = "/stems/" + parts[2];
      if (!FS.analyzePath(path).exists) return;
      var item = { piece: +parts[0], stem: +parts[1], path: path, size: FS.stat(path).size };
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
    if (!decoding.length) {
      if (audio.failed) {
        if (audio.state !== "silent")
          silent(audio.failed + " stems could not be decoded: " + firstError);
      } else if (audio.state !== "silent") {
        audio.state = "playing";
      }
    }
  }
  function decode(item) {
    decoding.push(item);
    var bytes = FS.readFile(item.path);
    audio.ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset,
                                                 bytes.byteOffset + bytes.byteLength))
      .then(function (buffer) {
        var mono = buffer.numberOfChannels === 1 ? 1 : 0;
        // Null: the game no longer wants the piece (a song freed while this decoded).
        var left = Module._beatsweep_audio_clip(item.piece, item.stem, buffer.length, mono);
        if (!left) return;
        var right = mono ? 0 : Module._beatsweep_audio_clip_right(item.piece, item.stem);
        // After the allocation: the heap may have grown and moved.
        [left, right].forEach(function (ptr, channel) {
          if (!ptr) return;
          var from = buffer.getChannelData(channel), to = HEAP16.subarray(ptr >> 1,
                                                                      (ptr >> 1) + from.length);
          for (var k = 0; k < from.length; ++k) {
            var v = from[k] > 1 ? 1 : from[k] < -1 ? -1 : from[k];
            to[k] = Math.round(v * 32767);
          }
        });
        audio.decoded++;
        Module._beatsweep_audio_arrived(item.piece);
      }, function (err) {
        audio.failed++;
        if (!firstError) firstError = (err && err.message) || String(err);
      })
      .then(function () { decoding.splice(decoding.indexOf(item), 1); next(); });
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
