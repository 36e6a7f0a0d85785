// Which clock a wait or a timer counts: the game's scaled time, or real time that goes on while
// the game is frozen (time scale 0).
#pragma once

#include <cstdint>

#include "engine/Time.h"

namespace engine {

enum class TimeStream : uint8_t {
  Scaled,  // Time::time: stands still while the time scale is 0
  Real,    // Time::realTime: the sum of the frames' real deltas, whatever the time scale
};

// The stream's clock now, in seconds since start.
inline double Now(const Time& time, TimeStream stream) {
  return stream == TimeStream::Scaled ? time.time : time.realTime;
}

}  // namespace engine
