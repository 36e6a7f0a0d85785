#pragma once

#include <cstdint>
#include <string>

#include "platform/sound/FrameSink.h"

struct sf_private_tag;

namespace platform::sound {

// Writes the mix of a run to a WAV file: 48 kHz, stereo, 32-bit float, so that a level above
// full scale would show in the file rather than be clipped by it. Frame n of the file is the
// sound of clock sample `startSample` + n: whatever comes before that (the renderer's latency
// at the start of a run) is left out.
class WavFileWriter final : public FrameSink {
 public:
  WavFileWriter() = default;
  ~WavFileWriter() override;
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Creates or replaces the file. False, with one error line that names the fix, when it
  // cannot be written.
  bool Open(const std::string& path, int64_t startSample = 0);
  // Finishes the file's header; later writes are ignored. The destructor closes too.
  void Close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  int64_t framesWritten() const { return written_; }

  void Write(int64_t soundSample, const float* frames, int64_t count) override;

  // True once any writer of this process could not create, write or finish its file (a full
  // disk: the run then ends with a non-zero status). Each failure is one error line.
  static bool AnyFailed() { return anyFailed_; }

 private:
  sf_private_tag* file_ = nullptr;
  std::string path_;
  int64_t startSample_ = 0;
  int64_t written_ = 0;
  bool failed_ = false;
  static inline bool anyFailed_ = false;
};

}  // namespace platform::sound
