#include "platform/sound/WavFileWriter.h"

#include <sndfile.h>

#include <algorithm>

#include "engine/Log.h"
#include "platform/sound/SoundTypes.h"

namespace platform::sound {

namespace {
constexpr engine::LogTopic kLog{"sound"};
}  // namespace

WavFileWriter::~WavFileWriter() {
  Close();
}

bool WavFileWriter::Open(const std::string& path, int64_t startSample) {
  Close();
  path_ = path;
  startSample_ = startSample;
  written_ = 0;
  failed_ = false;
  SF_INFO info{};
  info.samplerate = static_cast<int>(kSampleRate);
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) {
    anyFailed_ = true;
    kLog.Error("Cannot write the mix to \"" + path + "\" (" + sf_strerror(nullptr) +
               "): check that its folder exists and is writable; the run goes on "
               "without the file.");
    return false;
  }
  // No PEAK chunk: it carries the time of writing, and the same run must make the same file.
  sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  buffer_.clear();
  buffer_.reserve(static_cast<size_t>(2 * kBufferFrames));
  return true;
}

void WavFileWriter::Close() {
  if (!file_) return;
  Flush();
  // Closing writes the header's final sizes: on a full disk that fails too.
  const int err = sf_close(file_);
  file_ = nullptr;
  if (err != 0 && !failed_) {
    kLog.Error("Finishing the mix in \"" + path_ + "\" failed (" + sf_error_number(err) +
               "): the file is incomplete; free some disk space and run again.");
    failed_ = true;
  }
  if (failed_) anyFailed_ = true;
}

void WavFileWriter::Write(int64_t soundSample, const float* frames, int64_t count) {
  if (!file_ || failed_ || count <= 0) return;
  // Frames before the start carry sound from before the file's sample 0: leave them out.
  const int64_t skip = std::clamp<int64_t>(startSample_ + written_ - soundSample, 0, count);
  if (skip >= count) return;
  buffer_.insert(buffer_.end(), frames + 2 * skip, frames + 2 * count);
  written_ += count - skip;
  if (static_cast<int64_t>(buffer_.size()) >= 2 * kBufferFrames) Flush();
}

void WavFileWriter::Flush() {
  const auto n = static_cast<sf_count_t>(buffer_.size() / 2);
  if (!file_ || failed_ || n == 0) return;
  const sf_count_t done = sf_writef_float(file_, buffer_.data(), n);
  buffer_.clear();
  if (done != n) {
    kLog.Error("Writing the mix to \"" + path_ + "\" failed (" + sf_strerror(file_) +
               "): the file ends here; free some disk space and run again.");
    failed_ = true;
    anyFailed_ = true;
  }
}

}  // namespace platform::sound
