#include "platform/sound/NullOutput.h"

#include <cmath>

#include "platform/sound/SoundTypes.h"

namespace platform::sound {

int64_t NullOutput::FramesFor(double realDelta) {
  if (!(realDelta > 0)) return 0;  // also NaN
  const double owed = remainder_ + realDelta * static_cast<double>(kSampleRate);
  // A delta such as 1/60 is stored a hair below its true value; the tolerance (a ten-millionth
  // of a frame) keeps 800.0 - 1e-13 from becoming 799 frames and a remainder of 0.99999.
  // owed is positive, so truncation is floor; below 2^53 it is exact and costs no libm call.
  const double t = owed + 1e-7;
  const double whole = t < 0x1p53 ? static_cast<double>(static_cast<int64_t>(t)) : std::floor(t);
  remainder_ = owed - whole;
  if (remainder_ < 0) remainder_ = 0;
  return static_cast<int64_t>(whole);
}

}  // namespace platform::sound
