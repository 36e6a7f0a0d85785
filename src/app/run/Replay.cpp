/*
 * Turns a replay into bytes and back. Encoding puts the start, the frame count, the frames and the
 * result into one zlib stream behind a fixed header; decoding checks that header, inflates into a
 * buffer of the declared size and parses it in sequence. The body has no field tags, so the write
 * and read functions must handle the same fields in the same order. Both sides carry the last
 * delta and the last callback sample from frame to frame, so a frame can only be read after all
 * those before it. The first read error is kept and becomes Decode's answer.
 */
#include "app/run/Replay.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <limits>

namespace {

constexpr char kMagic[4] = {'B', 'S', 'R', 'P'};
constexpr size_t kHeaderBytes = 12;  // magic, version, 3 bytes reserved (0), body length

// Frame flags.
constexpr uint8_t kNewDelta = 1;
constexpr uint8_t kHasEvents = 2;
constexpr uint8_t kHasCallbacks = 4;
constexpr uint8_t kKnownFlags = kNewDelta | kHasEvents | kHasCallbacks;

using Type = engine::RouterEvent::Type;

// This predicate and the three below are the event layout: WriteFrame and ReadBody both ask them
// which fields follow the type byte. Changing one changes the format, and files already written
// would be misread.
bool HasFinger(Type t) {
  return t == Type::Down || t == Type::Move || t == Type::Up || t == Type::Cancel;
}
bool HasPoint(Type t) {
  return t == Type::Down || t == Type::Move || t == Type::Up || t == Type::Wheel ||
         t == Type::Hover || t == Type::Screen;
}
bool HasText(Type t) {
  return t == Type::KeyName || t == Type::Text;
}
bool HasTime(Type t) {
  return HasFinger(t) || t == Type::CancelAll || t == Type::Key;
}

class Writer {
 public:
  std::string out;
  void U8(uint8_t v) { out.push_back(static_cast<char>(v)); }
  // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
  // 0x02.
  void Var(uint64_t v) {
    while (v >= 0x80) {
      U8(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    U8(static_cast<uint8_t>(v));
  }
  // Folds the sign into the lowest bit, so that small negative numbers stay short too: 0, -1, 1,
  // -2 become 0, 1, 2, 3.
  void Zig(int64_t v) { Var((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  // Lowest byte first by shifting, so the file does not depend on the machine's byte order.
  void Le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) { Le(std::bit_cast<uint32_t>(v), 4); }
  void F64(double v) { Le(std::bit_cast<uint64_t>(v), 8); }
  void Str(std::string_view s) {
    Var(s.size());
    out.append(s);
  }
};

// Reads the body; the first problem sticks (`error`) and every later read gives 0.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  std::string error;
  bool ok() const { return error.empty(); }
  // Cannot wrap below zero: U8 and Str move `at_` only after checking that the bytes are there.
  size_t left() const { return in_.size() - at_; }

  // Later problems are often just consequences of the first, so only the first message is kept.
  void Fail(std::string why) {
    if (error.empty()) error = "damaged: " + std::move(why);
  }
  uint8_t U8() {
    if (at_ >= in_.size()) {
      Fail("it ends too early");
      return 0;
    }
    return static_cast<uint8_t>(in_[at_++]);
  }
  // Takes at most ten bytes (shifts 0 to 63); a tenth with its top bit still set fails. Past the
  // end U8 gives 0, which has no top bit, so a cut-off number ends the loop too.
  uint64_t Var() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = U8();
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    Fail("a number runs over 64 bits");
    return 0;
  }
  // A count of items that each take at least `minBytes` of what is left: a count the bytes
  // cannot hold is refused before anything is allocated for it.
  size_t Count(const char* what, size_t minBytes) {
    const uint64_t n = Var();
    // Dividing avoids the overflow that n * minBytes could have with a huge n. With 30 bytes left
    // and items of at least 12, a count of 2 passes and 3 is refused.
    if (ok() && n > left() / minBytes)
      Fail(std::string("it claims more ") + what + " than it holds");
    return ok() ? static_cast<size_t>(n) : 0;
  }
  // The inverse of Writer::Zig: 3 has its low bit set, so it gives 1 ^ -1 = -2.
  int64_t Zig() {
    const uint64_t v = Var();
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  }
  int32_t Zig32(const char* what) {
    const int64_t v = Zig();
    // The range is tested on the 64-bit value, before the cast could cut it down to a number that
    // looks valid.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      Fail(std::string(what) + " is out of range");
    return ok() ? static_cast<int32_t>(v) : 0;
  }
  uint32_t Var32(const char* what) {
    const uint64_t v = Var();
    if (v > std::numeric_limits<uint32_t>::max()) Fail(std::string(what) + " is out of range");
    return ok() ? static_cast<uint32_t>(v) : 0;
  }
  uint64_t Le(int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(U8()) << (8 * i);
    return v;
  }
  float F32() { return std::bit_cast<float>(static_cast<uint32_t>(Le(4))); }
  double F64() { return std::bit_cast<double>(Le(8)); }
  std::string Str(const char* what) {
    const uint64_t n = Var();
    // Both limits are tested before the copy, so a false length neither allocates much nor moves
    // `at_` past the end.
    if (ok() && n > Replay::kMaxText) Fail(std::string(what) + " is too long");
    if (ok() && n > left()) Fail("it ends too early");
    if (!ok()) return {};
    std::string s(in_.substr(at_, static_cast<size_t>(n)));
    at_ += static_cast<size_t>(n);
    return s;
  }
  bool Bool(const char* what) {
    const uint8_t b = U8();
    if (b > 1) Fail(std::string(what) + " is not 0 or 1");
    return b == 1;
  }

 private:
  std::string_view in_;
  size_t at_ = 0;
};

// `events` and `callbacks` point at this frame's own first items. `delta` and `sample` are the
// running values of the frames before; they are updated here and must be handed on to the next
// frame.
void WriteFrame(Writer& w, const Replay::Frame& f, const Replay::Event* events,
                const Replay::Callback* callbacks, double& delta, int64_t& sample) {
  uint8_t flags = 0;
  // Compared by bits, so the reader gets back exactly the recorded delta. Three equal non-zero
  // deltas at the start of a recording, with no events or callbacks, take 9, 1 and 1 bytes.
  if (std::bit_cast<uint64_t>(f.delta) != std::bit_cast<uint64_t>(delta)) flags |= kNewDelta;
  if (f.eventCount) flags |= kHasEvents;
  if (f.callbackCount) flags |= kHasCallbacks;
  w.U8(flags);
  if (flags & kNewDelta) w.F64(delta = f.delta);
  if (f.eventCount) {
    w.Var(f.eventCount);
    for (uint32_t i = 0; i < f.eventCount; ++i) {
      const Replay::Event& e = events[i];
      w.U8(static_cast<uint8_t>(e.type));
      if (HasFinger(e.type)) w.U8(e.finger);
      if (HasPoint(e.type)) {
        w.F32(e.x);
        w.F32(e.y);
      }
      if (e.type == Type::Key) w.U8(static_cast<uint8_t>(e.key));
      if (e.type == Type::Wheel) w.F32(e.notches);
      if (HasText(e.type)) w.Var(e.text);
      if (HasTime(e.type)) w.F64(e.time);
    }
  }
  if (f.callbackCount) {
    w.Var(f.callbackCount);
    for (uint32_t i = 0; i < f.callbackCount; ++i) {
      const Replay::Callback& c = callbacks[i];
      w.Var(c.posting);
      w.Var(c.kind);
      // Only the step from the previous callback is written, across frames as well: samples 48000
      // and 48512 go out as 48000 and 512.
      w.Zig(c.sample - sample);
      sample = c.sample;
      w.F32(c.beatDuration);
      w.F32(c.barDuration);
      w.Zig(c.positionMs);
      w.Zig(c.activeDurationMs);
      w.Zig(c.positionSamples);
      w.Zig(c.beat);
      w.Zig(c.bar);
      w.Zig(c.pass);
      w.Zig(c.piece);
    }
  }
}

// What the body holds before its frames.
void WriteStart(const Replay& r, Writer& w) {
  // Fields that came with format 2 are written unconditionally, because EncodeFile always stamps
  // kFormatVersion. A field added here needs its read at the same place in ReadBody.
  w.Str(r.gameVersion);
  w.Var(r.simulationVersion);
  w.Str(r.recordedBy);
  w.Str(r.player);
  w.Str(r.playerId);
  w.Var(r.seed);
  w.Str(r.board);
  w.Str(r.skin);
  w.U8(r.pauseOnFocusLoss ? 1 : 0);
  w.U8(r.developmentMode ? 1 : 0);
  w.U8(r.forFingers ? 1 : 0);
  w.Str(r.adMode);
  w.F64(r.adReadySeconds);
  w.F32(r.screenWidth);
  w.F32(r.screenHeight);
  w.Var(r.progress.size());
  for (const auto& [key, value] : r.progress) {
    w.Str(key);
    w.Zig(value);
  }
  // The texts come before the frames so that the reader can check each event's text index against
  // a list it already has.
  w.Var(r.texts.size());
  for (const std::string& t : r.texts) w.Str(t);
}

// ...and after them.
void WriteResult(const Replay& r, Writer& w) {
  w.Zig(r.result.score);
  w.Zig(r.result.best);
  w.Var(r.result.runs);
  w.Str(r.result.ending);
  w.Var(r.result.gestures);
}

void ReadBody(Reader& in, Replay& r, uint8_t version) {
  // Starting from a fresh Replay leaves the fields that format 1 lacks at their defaults, whatever
  // the caller's object held before.
  r = Replay{};
  r.gameVersion = in.Str("the game version");
  r.simulationVersion = in.Var32("the simulation version");
  r.recordedBy = in.Str("the recorder's name");
  r.player = in.Str("the player's name");
  if (version >= 2) r.playerId = in.Str("the player's id");  // format 1 has none
  r.seed = in.Var32("the seed");
  r.board = in.Str("the board id");
  r.skin = in.Str("the skin");
  r.pauseOnFocusLoss = in.Bool("the focus-loss pause");
  r.developmentMode = in.Bool("the development flag");
  if (version >= 2) r.forFingers = in.Bool("the finger layout's flag");  // format 1 has none
  r.adMode = in.Str("the ad mode");
  r.adReadySeconds = in.F64();
  r.screenWidth = in.F32();
  r.screenHeight = in.F32();
  // The smallest setting is two bytes: the length of an empty key and a one-byte value.
  const size_t settings = in.Count("settings", 2);
  for (size_t i = 0; i < settings && in.ok(); ++i) {
    std::string key = in.Str("a setting's key");
    const int32_t value = in.Zig32("a setting's value");
    r.progress.emplace_back(std::move(key), value);
  }
  const size_t texts = in.Count("texts", 1);
  for (size_t i = 0; i < texts && in.ok(); ++i) r.texts.push_back(in.Str("a typed text"));

  const size_t frames = in.Count("frames", 1);
  // A frame can be a single flags byte in the body but takes far more in memory. The body limit
  // alone would let about 16 million through, so the count has its own limit, tested before the
  // reserve.
  if (in.ok() && frames > Replay::kMaxFrames)
    in.Fail(std::to_string(frames) + " frames, over the " + std::to_string(Replay::kMaxFrames) +
            " a replay may have");
  if (in.ok()) r.frames.reserve(frames);
  // Both must start at 0, as they do in a new FrameBytes, or the first frames would decode
  // wrongly.
  double delta = 0;
  int64_t sample = 0;
  for (size_t n = 0; n < frames && in.ok(); ++n) {
    const uint8_t flags = in.U8();
    if (flags & ~kKnownFlags) in.Fail("frame " + std::to_string(n) + " has unknown flags");
    Replay::Frame f;
    if (flags & kNewDelta) {
      delta = in.F64();
      // Written as a negated range so that a NaN, which fails both comparisons, is refused too. 0
      // and 1 are both allowed.
      if (!(delta >= 0 && delta <= 1.0))
        in.Fail("frame " + std::to_string(n) + " lasts " + std::to_string(delta) + " s");
    }
    f.delta = delta;
    // Frames take their items in file order, so each range starts where the lists end now: after
    // frames with 2 and 3 events, the next one's firstEvent is 5.
    f.firstEvent = static_cast<uint32_t>(r.events.size());
    f.firstCallback = static_cast<uint32_t>(r.callbacks.size());
    if (flags & kHasEvents) {
      f.eventCount = static_cast<uint32_t>(in.Count("events", 1));
      // WriteFrame sets the flag only for a count above 0, so a flagged empty list cannot come
      // from it. The same holds for callbacks below.
      if (in.ok() && f.eventCount == 0) in.Fail("a frame says it has events and has none");
      for (uint32_t i = 0; i < f.eventCount && in.ok(); ++i) {
        Replay::Event e;
        const uint8_t type = in.U8();
        // Checked before the cast, since the type decides which fields are read next and a wrong
        // guess would shift everything after it.
        if (type >= static_cast<uint8_t>(Type::Count)) {
          in.Fail("an event of unknown type " + std::to_string(type));
          break;
        }
        e.type = static_cast<Type>(type);
        if (HasFinger(e.type)) e.finger = in.U8();
        if (HasPoint(e.type)) {
          e.x = in.F32();
          e.y = in.F32();
        }
        if (e.type == Type::Key) {
          const uint8_t key = in.U8();
          if (key >= static_cast<uint8_t>(engine::Key::Count)) in.Fail("an unknown key");
          e.key = static_cast<engine::Key>(key);
        }
        if (e.type == Type::Wheel) e.notches = in.F32();
        if (HasText(e.type)) {
          e.text = in.Var32("a text's index");
          if (in.ok() && e.text >= r.texts.size()) in.Fail("an event names a text it lacks");
        }
        if (HasTime(e.type)) e.time = in.F64();
        r.events.push_back(e);
      }
    }
    if (flags & kHasCallbacks) {
      // A callback really takes at least 18 bytes: ten variable-length numbers and two floats. 12
      // is a looser bound that refuses impossible counts early; the reads themselves notice when
      // the bytes run out.
      f.callbackCount = static_cast<uint32_t>(in.Count("callbacks", 12));
      if (in.ok() && f.callbackCount == 0) in.Fail("a frame says it has callbacks and has none");
      for (uint32_t i = 0; i < f.callbackCount && in.ok(); ++i) {
        Replay::Callback c;
        c.posting = in.Var32("a posting");
        c.kind = in.Var32("a callback's kind");
        // Adds the written step to the running sample, which stays in `sample` for the next
        // callback, in this frame or a later one.
        c.sample = sample += in.Zig();
        c.beatDuration = in.F32();
        c.barDuration = in.F32();
        c.positionMs = in.Zig32("a position");
        c.activeDurationMs = in.Zig32("a duration");
        c.positionSamples = in.Zig();
        c.beat = in.Zig32("a beat");
        c.bar = in.Zig32("a bar");
        c.pass = in.Zig32("a pass");
        c.piece = in.Zig32("a piece");
        r.callbacks.push_back(c);
      }
    }
    r.frames.push_back(f);
  }
  // These reads run even after an error has stopped the loops; what they give then does not
  // matter, since the first message is kept and Decode returns it.
  r.result.score = in.Zig();
  r.result.best = in.Zig();
  r.result.runs = in.Var32("the run count");
  r.result.ending = in.Str("the ending");
  r.result.gestures = in.Var();
  // Leftover bytes mean that the writer's layout and this one disagree, even if each field looked
  // valid.
  if (in.ok() && in.left() != 0) in.Fail(std::to_string(in.left()) + " bytes after its end");
}

}  // namespace

// Replay's own comparison uses this for its `events`. With the floats compared by bits, 0.0 and
// -0.0 differ, just as their written bytes do.
bool Replay::Event::operator==(const Event& o) const {
  // Times by their bits: a NaN (no time) equals itself.
  return type == o.type && finger == o.finger && key == o.key &&
         std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(o.x) &&
         std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(o.y) &&
         std::bit_cast<uint32_t>(notches) == std::bit_cast<uint32_t>(o.notches) && text == o.text &&
         std::bit_cast<uint64_t>(time) == std::bit_cast<uint64_t>(o.time);
}

double Replay::Seconds() const {
  double s = 0;
  for (const Frame& f : frames) s += f.delta;
  return s;
}

void Replay::FrameBytes::Append(const Frame& f, const Event* events, const Callback* callbacks) {
  Writer w;
  // Lends the buffer to the Writer and takes it back below, so appending a frame copies none of
  // the earlier ones and keeps the reserved capacity.
  w.out.swap(bytes_);
  WriteFrame(w, f, events, callbacks, delta_, sample_);
  w.out.swap(bytes_);
  ++frames_;
}

// The mark must come from this object, from a point not beyond its present end. The running delta
// and sample go back along with the bytes: otherwise the next frame could leave out a delta, or
// write a sample step, based on a frame that the reader will not find.
void Replay::FrameBytes::Rewind(const Mark& m) {
  bytes_.resize(m.bytes);
  frames_ = m.frames;
  delta_ = m.delta;
  sample_ = m.sample;
}

namespace {

// The header, then the body compressed in one zlib stream (as compress2 would), from its three
// parts: the frames are compressed where they are, never copied into one body.
std::string EncodeFile(const Replay& r, const Replay::FrameBytes* recorded) {
  // Declared outside the `if` because `recorded` may point to it until the compression is done.
  Replay::FrameBytes listed;
  if (!recorded) {
    for (const Replay::Frame& f : r.frames)
      listed.Append(f, r.events.data() + f.firstEvent, r.callbacks.data() + f.firstCallback);
    recorded = &listed;
  }
  Writer head, tail;
  WriteStart(r, head);
  // FrameBytes holds the frames without their count, so the count closes the first part, where
  // ReadBody expects it.
  head.Var(recorded->frames());
  WriteResult(r, tail);
  // These are views, so `head`, `recorded` and `tail` must stay unchanged until the last deflate
  // call.
  const std::string_view parts[] = {head.out, recorded->bytes(), tail.out};
  const size_t size = head.out.size() + recorded->bytes().size() + tail.out.size();

  z_stream z{};
  deflateInit(&z, Z_DEFAULT_COMPRESSION);
  std::string out(kHeaderBytes + deflateBound(&z, static_cast<uLong>(size)), '\0');
  std::memcpy(out.data(), kMagic, 4);
  out[4] = static_cast<char>(Replay::kFormatVersion);
  const auto n = static_cast<uint32_t>(size);
  // The length before compression, lowest byte first, at offset 8: 1000 is E8 03 00 00. Bytes 5 to
  // 7 keep the 0 from the string's fill, which Decode insists on.
  for (int i = 0; i < 4; ++i) out[8 + static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
  z.next_out = reinterpret_cast<Bytef*>(out.data() + kHeaderBytes);
  z.avail_out = static_cast<uInt>(out.size() - kHeaderBytes);
  // One z_stream runs through all three parts and its output position carries on. Only the last
  // call finishes it; finishing earlier would end the stream before the result was in it.
  for (size_t i = 0; i < 3; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(parts[i].data()));
    z.avail_in = static_cast<uInt>(parts[i].size());
    deflate(&z, i == 2 ? Z_FINISH : Z_NO_FLUSH);  // the bound leaves room for all of it
  }
  out.resize(kHeaderBytes + z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string Replay::Encode() const {
  return EncodeFile(*this, nullptr);
}

std::string Replay::Encode(const FrameBytes& recorded) const {
  return EncodeFile(*this, &recorded);
}

std::string Replay::Peek(std::string_view bytes, uint8_t& formatVersion) {
  // Fewer than 4 bytes or another start means a foreign file; with the right start but under 12
  // bytes it is a damaged replay. `formatVersion` is set only on success.
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0)
    return "not a Beat Sweep replay (it does not start with \"BSRP\")";
  if (bytes.size() < kHeaderBytes) return "damaged: it ends inside its header";
  formatVersion = static_cast<uint8_t>(bytes[4]);
  return {};
}

std::string Replay::Decode(std::string_view bytes, Replay& out) {
  uint8_t version = 0;
  if (std::string why = Peek(bytes, version); !why.empty()) return why;
  // Settled before the rest is read, because the version decides which fields ReadBody expects.
  if (version < kOldestFormatVersion || version > kFormatVersion)
    return "a replay of format version " + std::to_string(version) + ", and this build reads " +
           "versions " + std::to_string(kOldestFormatVersion) + " to " +
           std::to_string(kFormatVersion) + " only";
  if (bytes[5] != 0 || bytes[6] != 0 || bytes[7] != 0)
    return "damaged: its header's reserved bytes are not 0";
  uint32_t size = 0;
  // The inner cast to uint8_t matters where char is signed: a byte such as 0x80 would otherwise
  // extend its sign over the higher bytes of the size.
  for (int i = 0; i < 4; ++i)
    size |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[8 + static_cast<size_t>(i)]))
            << (8 * i);
  // Must come before the body is allocated, since the size is only what the file claims.
  if (size > kMaxBodyBytes)
    return "too large: its body says " + std::to_string(size) + " bytes, over the " +
           std::to_string(kMaxBodyBytes) + " a replay may have";
  // The length is only believed up to the limit; the stream must then fill it exactly.
  std::string body(size, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "cannot decompress: zlib did not start";
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + kHeaderBytes));
  z.avail_in = static_cast<uInt>(bytes.size() - kHeaderBytes);
  z.next_out = reinterpret_cast<Bytef*>(body.data());
  z.avail_out = static_cast<uInt>(body.size());
  // One call is enough, as all the input and the whole output buffer are there at once.
  const int rc = inflate(&z, Z_FINISH);
  const size_t produced = body.size() - z.avail_out;
  const size_t unread = z.avail_in;
  inflateEnd(&z);
  // With 100 bytes declared, a stream of 120 fills the buffer and stops with Z_BUF_ERROR, so it is
  // reported as longer. One of 80 reaches Z_STREAM_END with 80 produced and is caught as shorter
  // below.
  if (rc == Z_BUF_ERROR && produced == body.size())
    return "damaged: its body is longer than its header says";
  if (rc != Z_STREAM_END)
    return "damaged: its compressed body does not decompress (zlib " + std::to_string(rc) + ")";
  if (produced != body.size()) return "damaged: its body is shorter than its header says";
  if (unread != 0) return "damaged: " + std::to_string(unread) + " bytes after its body";
  Reader in(body);
  // The Reader only views `body`, but Str copies, so `out` keeps nothing that points into it after
  // the return.
  ReadBody(in, out, version);
  return in.error;
}
