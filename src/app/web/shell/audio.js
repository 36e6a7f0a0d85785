// The page's sound (see WebAudio.h): an AudioContext at 48 kHz made on the first touch, click
// or key (a browser allows no sound before one), a small AudioWorklet that plays the blocks the
// game posts at the context frames they are stamped with, and the stems packed at /stems,
// decoded by the browser and handed to the game's mixer, the short ones first.
//
// A browser without Web Audio or its worklets, or one that cannot decode the stems, gets one
// console line and a silent page that plays the same: the beat then keeps to the frame clock.
//
// The page (and its test) can read Module.beatsweepAudio: {state, blocks, decoded, failed}.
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

  // The stems one by one, short ones first (the menu's loop, the count-ins), so what plays
  // first is heard first; each joins its piece where it is.
  function decodeStems() {
    var list = [];
    var raw = Module._beatsweep_audio_stems();
    var text = UTF8ToString(raw);
    Module._free(raw);
    text.split("\n").forEach(function (line) {
      var parts = line.split(" ");
      if (parts.length !== 3) return;
      var path = "/stems/" + parts[2];
      if (!FS.analyzePath(path).exists) return;
      list.push({ piece: +parts[0], stem: +parts[1], path: path,
                  size: FS.stat(path).size });
    });
    if (!list.length) { silent("the page was built without its stems"); return; }
    list.sort(function (a, b) { return a.size - b.size; });
    var firstError = null;
    function next(i) {
      if (i >= list.length) {
        if (audio.failed) silent(audio.failed + " of " + list.length + " stems could not be " +
                                 "decoded: " + firstError);
        else audio.state = "playing";
        return;
      }
      var item = list[i];
      var bytes = FS.readFile(item.path);
      audio.ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset,
                                                   bytes.byteOffset + bytes.byteLength))
        .then(function (buffer) {
          var mono = buffer.numberOfChannels === 1 ? 1 : 0;
          var left = Module._beatsweep_audio_clip(item.piece, item.stem, buffer.length, mono);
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
        }, function (err) {
          audio.failed++;
          if (!firstError) firstError = (err && err.message) || String(err);
        })
        .then(function () { next(i + 1); });
    }
    next(0);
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
      decodeStems();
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
