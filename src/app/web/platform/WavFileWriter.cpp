// The browser build's WavFileWriter: a mix is written to a file only by a headless run
// (--render-audio), which the browser page never makes, and libsndfile is not built for the
// browser. Open refuses with one line that names the native build.
#include "platform/sound/WavFileWriter.h"

#include "engine/Log.h"

namespace platform::sound {

namespace {
constexpr engine::LogTopic kLog{"sound"};
}  // namespace

WavFileWriter::~WavFileWriter() {
  Close();
}

bool WavFileWriter::Open(const std::string& path, int64_t startSample) {
  path_ = path;
  startSample_ = startSample;
  written_ = 0;
  failed_ = true;
  anyFailed_ = true;
  kLog.Error("Cannot write the mix to \"" + path +
             "\": the browser build writes no WAV files; render it with the native "
             "build's --headless --render-audio.");
  return false;
}

void WavFileWriter::Close() {
  file_ = nullptr;
}

void WavFileWriter::Write(int64_t soundSample, const float* frames, int64_t count) {
  (void)soundSample;
  (void)frames;
  (void)count;
}

}  // namespace platform::sound
