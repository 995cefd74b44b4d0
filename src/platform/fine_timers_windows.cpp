/*
 * Requests a 1 ms timer period on construction and withdraws it on destruction.
 */
#include <windows.h>

#include <timeapi.h>

#include "platform/fine_timers.hpp"

namespace pellora::platform {

FineTimers::FineTimers() : active_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

// Windows expects one timeEndPeriod, with the same value, for each timeBeginPeriod that succeeded.
FineTimers::~FineTimers() {
  if (active_) timeEndPeriod(1);
}

}  // namespace pellora::platform
