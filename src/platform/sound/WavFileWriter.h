#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/FrameSink.h"

struct sf_private_tag;

namespace platform::sound {

// Writes the mix of a run to a WAV file: 48 kHz, stereo, 32-bit float, so that a level above
// full scale would show in the file rather than be clipped by it. Frame n of the file is the
// sound of clock sample `startSample` + n: whatever comes before that (the renderer's latency
// at the start of a run) is left out. Frames are gathered into 128 KB writes (a headless run
// hands over 800 frames a game frame: 10,800 writes of 6 KB for three minutes).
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
  int64_t framesWritten() const { return written_; }  // taken, written by Close at the latest

  void Write(int64_t soundSample, const float* frames, int64_t count) override;

  // True once any writer of this process could not create, write or finish its file (a full
  // disk: the run then ends with a non-zero status). Each failure is one error line.
  static bool AnyFailed() { return anyFailed_; }

 private:
  static constexpr int64_t kBufferFrames = 16384;
  void Flush();

  sf_private_tag* file_ = nullptr;
  std::vector<float> buffer_;  // frames not yet handed to the file, interleaved
  std::string path_;
  int64_t startSample_ = 0;
  int64_t written_ = 0;
  bool failed_ = false;
  static inline bool anyFailed_ = false;
};

}  // namespace platform::sound
