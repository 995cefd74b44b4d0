// Millisecond timer resolution for the life of the object. Windows wakes sleeping threads on a
// 15.6 ms tick by default, which would stretch the 1 ms DMX break and smear the 33.33 ms frame
// grid; other systems already time to well under a millisecond.
#pragma once

namespace pellora::platform {

class FineTimers {
 public:
  FineTimers();
  ~FineTimers();
  FineTimers(const FineTimers&) = delete;
  FineTimers& operator=(const FineTimers&) = delete;

 private:
  bool active_ = false;
};

}  // namespace pellora::platform
