// Output threads keep a frame grid of 33.33 ms and a 1 ms DMX break; under load an ordinary thread
// wakes late by several milliseconds. These threads ask the system to run them ahead of ordinary
// work. They block between frames, so they never take a core from anything else for long.
#pragma once

namespace pellora::platform {

// Raises the calling thread's scheduling priority for timed output. False when the system refused
// (no right to it); the thread then runs on at its ordinary priority.
bool raiseTimedOutputPriority();

}  // namespace pellora::platform
