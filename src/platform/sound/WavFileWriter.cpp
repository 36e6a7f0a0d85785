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
  return true;
}

void WavFileWriter::Close() {
  if (!file_) return;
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
  const sf_count_t n = count - skip;
  if (sf_writef_float(file_, frames + 2 * skip, n) != n) {
    kLog.Error("Writing the mix to \"" + path_ + "\" failed (" + sf_strerror(file_) +
               "): the file ends here; free some disk space and run again.");
    failed_ = true;
    anyFailed_ = true;
    return;
  }
  written_ += n;
}

}  // namespace platform::sound
