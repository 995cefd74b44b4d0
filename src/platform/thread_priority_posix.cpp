#ifndef _WIN32
#include <pthread.h>
#include <sched.h>

#include "platform/thread_priority.hpp"

namespace pellora::platform {

bool raiseTimedOutputPriority() {
  // A low real-time priority: ahead of every ordinary thread, behind the system's own real-time work.
  sched_param param{};
  param.sched_priority = 10;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace pellora::platform
#endif
