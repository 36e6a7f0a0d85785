// The page's sound (see WebAudio.h): an AudioContext at 48 kHz made on the first touch, click
// or key (a browser allows no sound before one), a small AudioWorklet that plays the blocks the
// game posts at the context frames they are stamped with, and the stems packed at /stems,
// decoded by the browser and handed to the game's mixer, the short ones first.
//
// A browser without Web Audio or its worklets, or one that cannot decode the stems, gets one
// console line and a silent page that plays the same: the beat then keeps to the frame clock.
//
// The page (and its test) can read Module.beatsweepAudio: {state, blocks, decoded, failed}, and
// the memory the stems take: clipBytes now, peakClipBytes, heapBytes (the wasm heap, which
// never shrinks).
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var audio = { state: "waiting", blocks: 0, decoded: 0, failed: 0, ctx: null, node: null,
                gameReady: false };
  Module.beatsweepAudio = audio;

  // Blocks of interleaved stereo floats, each stamped with the context frame of its first
  // frame; a frame no block covers (a stall on the main thread) is silence.
  var processor =
    "class BeatSweepOutput extends AudioWorkletProcessor {\n" +
    "  constructor() { super(); this.queue = [];\n" +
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
    "      }\n" +
    "    }\n" +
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
    audio.ctx.resume();
    var url = URL.createObjectURL(new Blob([processor], { type: "application/javascript" }));
    audio.ctx.audioWorklet.addModule(url).then(function () {
      audio.node = new AudioWorkletNode(audio.ctx, "beatsweep-output",
                                        { numberOfInputs: 0, outputChannelCount: [2] });
      // From the next frame the game renders ahead of this context's clock (WebAudio).
      audio.node.connect(audio.ctx.destination);
      // The game asks for its stems from its next frame on (audio.want).
    }, function (e) { silent("the audio worklet did not load: " + e); });
  }

  var gestures = ["pointerdown", "touchend", "mousedown", "keydown"];
  function onGesture() {
    if (!audio.gameReady) return;  // still loading: the next touch starts the sound
    gestures.forEach(function (type) { document.removeEventListener(type, onGesture, true); });
    start();
  }
  gestures.forEach(function (type) { document.addEventListener(type, onGesture, true); });
});
