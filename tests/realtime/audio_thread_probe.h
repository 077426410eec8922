// Watches a stretch of code on one thread for calls that have no place on an
// audio thread: the allocator (malloc and its relatives, operator new and
// delete), the lock and wait calls of pthreads and semaphores, and system
// calls that code tends to reach by accident (write, syscall, sleeping,
// yielding). The test executable defines these functions itself, forwards
// them to the C library and exports them, so the plug-in it loads calls ours.
// The plug-in carries its own C++ runtime, whose operator new ends in malloc:
// ours again.
#pragma once

#include <cstdint>

namespace probe {

struct Findings {
  uint64_t calls = 0;           // forbidden calls while watching
  const char* first = nullptr;  // name of the first one
  void* caller = nullptr;       // the code that made it
};

// Starts watching the calling thread, with nothing found yet.
void startWatching();
// Stops watching and tells what was found.
Findings stopWatching();

}  // namespace probe
