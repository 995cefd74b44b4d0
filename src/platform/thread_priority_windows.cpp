/*
 * Puts the calling thread at Windows' time-critical level within its process's priority class.
 */
#ifdef _WIN32
#include <windows.h>

#include "platform/thread_priority.hpp"

namespace pellora::platform {

bool raiseTimedOutputPriority() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

}  // namespace pellora::platform
#endif
