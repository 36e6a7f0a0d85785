/*
 * Builds each trace line as JSON in a fixed buffer and hands it to one shared stream. Line()
 * starts a Builder with frame, time and event name, the chained calls add fields, and End() closes
 * the object and writes it, so a line without End() never reaches the stream. The stream, its
 * counters and the failure flag are static: Open and Attach first end the trace before them.
 */
#include "common/Trace.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/Log.h"
#include "engine/World.h"

namespace {
constexpr engine::LogTopic kLog{"trace"};
}  // namespace

bool Trace::Open(const char* path) {
  // Comes before the resets: closing the previous trace may still log a failure with that trace's
  // path_ and savedLines_, which are overwritten below.
  Close();
  lines_ = 0;
  savedLines_ = 0;
  dropped_ = 0;
  failed_ = false;
  std::snprintf(path_, sizeof path_, "%s", path);
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    // file_ stays null here, so On() is false and callers skip tracing, while writeFailed() still
    // reports the failure.
    failed_ = true;
    kLog.Error(std::string("cannot write '") + path + "': " + std::strerror(errno) +
               "; running without a trace");
    return false;
  }
  file_ = f;
  owned_ = true;
  return true;
}

void Trace::Attach(std::FILE* stream) {
  Close();
  file_ = stream;
  owned_ = false;
  lines_ = 0;
  savedLines_ = 0;
  dropped_ = 0;
  failed_ = false;
  std::snprintf(path_, sizeof path_, "%s", "(attached stream)");
}

// With 100 lines flushed and 30 more written since, a failing flush reports only the first 100 as
// known to be in the file.
void Trace::Fail(const char* what, int err) {
  if (!failed_)
    kLog.Error(std::string(what) + " '" + path_ + "' failed (" + std::strerror(err) +
               (savedLines_ == 0 ? std::string("); no line of the trace is known to be in the file")
                                 : "); only the trace's first " + std::to_string(savedLines_) +
                                       " line(s) are known to be in the file") +
               ". Free disk space or pick another file.");
  failed_ = true;
}

void Trace::Flush() {
  if (!file_ || failed_) return;
  if (std::fflush(file_) != 0)
    Fail("writing", errno);
  else
    savedLines_ = lines_;
}

void Trace::Close() {
  if (file_) {
    // A buffered stream reports a full disk only when it flushes, so the close is checked too.
    const int rc = owned_ ? std::fclose(file_) : std::fflush(file_);
    if (rc != 0) Fail("writing", errno);
  }
  // Skipped after a failure, so savedLines_ keeps the count from the last good flush.
  if (file_ && !failed_) savedLines_ = lines_;
  file_ = nullptr;
  owned_ = false;
}

Trace::Builder::Builder(const char* event) {
  uint64_t frame = 0;
  double t = 0;
  if (engine::World::HasCurrent()) {
    const auto& time = engine::World::Current().time();
    frame = time.frameCount;
    t = time.time;
  }
  // "%.4f" of a time of 1e300 s is 300 digits: snprintf clips it to the buffer and returns the
  // full length, so the length is checked rather than trusted.
  // A time that is not a number is written as null, as Float does: "nan" is not JSON.
  char head[96];
  const int n =
      std::isfinite(t)
          ? std::snprintf(head, sizeof head, "{\"frame\":%" PRIu64 ",\"t\":%.4f,\"ev\":\"", frame,
                          t)
          : std::snprintf(head, sizeof head, "{\"frame\":%" PRIu64 ",\"t\":null,\"ev\":\"", frame);
  AppendFormatted(head, n, sizeof head);
  Append(event, std::strlen(event));
  Append("\"", 1);
}

void Trace::Builder::Append(const char* text, size_t n) {
  // At length_ 500 the room is 512 - 3 - 500 = 9 bytes. length_ never passes 509 here, so the
  // subtraction cannot wrap and End can add its two bytes unchecked.
  const size_t room = sizeof(buffer_) - 3 - length_;  // keep space for "}\n"
  if (n > room) {
    overflow_ = true;  // a clipped line would be broken JSON: the whole line is dropped
    return;
  }
  std::memcpy(buffer_ + length_, text, n);
  length_ += n;
}

void Trace::Builder::AppendFormatted(const char* text, int n, size_t capacity) {
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    overflow_ = true;
    return;
  }
  Append(text, static_cast<size_t>(n));
}

// The leading comma is right even for the first field, because the constructor has already written
// "ev". Keys are copied unescaped, so they must hold no quotes, backslashes or control characters.
void Trace::Builder::Key(const char* key) {
  Append(",\"", 2);
  Append(key, std::strlen(key));
  Append("\":", 2);
}

Trace::Builder& Trace::Builder::Int(const char* key, long long value) {
  Key(key);
  char num[32];
  AppendFormatted(num, std::snprintf(num, sizeof num, "%lld", value), sizeof num);
  return *this;
}

Trace::Builder& Trace::Builder::Float(const char* key, double value) {
  Key(key);
  if (!std::isfinite(value)) {
    Append("null", 4);
    return *this;
  }
  // Six significant digits are kept: 1234567 comes out as 1.23457e+06.
  char num[40];
  AppendFormatted(num, std::snprintf(num, sizeof num, "%.6g", value), sizeof num);
  return *this;
}

Trace::Builder& Trace::Builder::Str(const char* key, std::string_view value) {
  Key(key);
  Append("\"", 1);
  for (char c : value) {
    if (c == '"' || c == '\\') {
      const char esc[2] = {'\\', c};
      Append(esc, 2);
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      AppendFormatted(esc, std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c)),
                      sizeof esc);
    } else {
      Append(&c, 1);
    }
  }
  Append("\"", 1);
  return *this;
}

Trace::Builder& Trace::Builder::Bool(const char* key, bool value) {
  Key(key);
  Append(value ? "true" : "false", value ? 4 : 5);
  return *this;
}

void Trace::Builder::End() {
  if (!file_ || failed_) return;
  if (overflow_) {
    ++dropped_;
    return;
  }
  buffer_[length_++] = '}';
  buffer_[length_++] = '\n';
  if (std::fwrite(buffer_, 1, length_, file_) != length_) {
    Fail("writing", errno);
    return;
  }
  // Counts lines handed to the stream, which may still be buffered; Flush or Close copies the
  // count to savedLines_.
  ++lines_;
}
