// A mutex shared by the output threads, which run at a raised priority, and ordinary threads. An
// ordinary thread holding it may be put aside by unrelated work on a busy machine, and the output
// thread waiting on it would miss its frame: the holder inherits the waiter's priority until it
// lets go. Header-only, so any module may use it.
#pragma once

#ifdef _WIN32
#include <mutex>
#else
#include <pthread.h>

#include <system_error>
#endif

namespace pellora::platform {

#ifdef _WIN32
// Windows boosts a thread that holds what a higher-priority thread waits on by itself.
using PriorityMutex = std::mutex;
#else
class PriorityMutex {
 public:
  PriorityMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    const int failed = pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (failed) throw std::system_error(failed, std::generic_category(), "pthread_mutex_init");
  }
  ~PriorityMutex() { pthread_mutex_destroy(&mutex_); }
  PriorityMutex(const PriorityMutex&) = delete;
  PriorityMutex& operator=(const PriorityMutex&) = delete;

  void lock() {
    const int failed = pthread_mutex_lock(&mutex_);
    if (failed) throw std::system_error(failed, std::generic_category(), "pthread_mutex_lock");
  }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};
#endif

}  // namespace pellora::platform
