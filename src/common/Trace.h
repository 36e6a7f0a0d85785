#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

// The run trace: one JSON object per line for every game event, with the frame and game time,
// for finding what went wrong in a run a player reports. Off unless a file is opened; then each
// line is built in a fixed buffer and written with one fwrite, so tracing allocates nothing.
//
// A line is whole or absent, never clipped: one that does not fit the buffer (512 bytes, about
// five times the longest line the game writes) is left out and counted in droppedLines(), which
// the headless run summary shows as "trace lines dropped: N" when there were any. Every
// write, flush and close is checked; the first failure (a full disk, --trace /dev/full) is one
// error line naming the file, later lines are not written, and writeFailed() stays true until
// the next Open, so the run can end with a non-zero status.
//
//   if (Trace::On()) Trace::Line("spawn").Int("lane", lane).Str("kind", ToString(kind)).End();
class Trace {
 public:
  class Builder {
   public:
    Builder& Int(const char* key, long long value);
    Builder& Float(const char* key, double value);
    Builder& Str(const char* key, std::string_view value);
    Builder& Bool(const char* key, bool value);
    void End();

   private:
    friend class Trace;
    explicit Builder(const char* event);
    void Append(const char* text, size_t n);
    // Appends what snprintf wrote into `text` (capacity bytes), given its return value `n`; a
    // result it had to cut marks the line as not fitting.
    void AppendFormatted(const char* text, int n, size_t capacity);
    void Key(const char* key);
    char buffer_[512];
    size_t length_ = 0;
    bool overflow_ = false;  // something did not fit: the line is dropped at End
  };

  static bool On() { return file_ != nullptr; }
  // Opens (truncates) the file; false with a log line when it cannot be written.
  static bool Open(const char* path);
  // Writes to an already open stream (tests); not closed by Close.
  static void Attach(std::FILE* stream);
  static void Close();
  // Pushes the lines written so far to the file, for a reader following it while the game runs.
  static void Flush();
  static uint64_t linesWritten() { return lines_; }
  // Lines left out because they did not fit the line buffer.
  static uint64_t droppedLines() { return dropped_; }
  // True once a write, flush or close of the current (or last) trace failed.
  static bool writeFailed() { return failed_; }

  static Builder Line(const char* event) { return Builder(event); }

 private:
  static inline std::FILE* file_ = nullptr;
  static inline bool owned_ = false;
  static inline uint64_t lines_ = 0;
  // Lines known to be in the file: those handed over before the last flush that went through.
  // A full disk shows only when the buffer is flushed, so what was still buffered is lost too.
  static inline uint64_t savedLines_ = 0;
  static inline uint64_t dropped_ = 0;
  static inline bool failed_ = false;
  static inline char path_[256] = {};

  // Logs the first failure of the current file and stops writing to it.
  static void Fail(const char* what, int err);
};
