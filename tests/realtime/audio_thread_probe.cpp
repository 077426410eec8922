// The interposed functions. This file includes no header that declares them,
// so that each can be defined with the C library's name and a plain C
// signature; they reach the C library through its __libc_ entry points
// (allocator) or through dlsym(RTLD_NEXT) (everything else). Nothing here may
// allocate, lock or call back into a watched function while it counts.
#include "tests/realtime/audio_thread_probe.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {
// Declared by hand, as the C library's public headers do not offer them. Forwarding to malloc
// itself would land in the definition below and recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
}

namespace {

// Both are per thread, so calls made by other threads during a watched stretch are neither counted
// nor recorded. A new thread starts unwatched, and its calls are simply forwarded.
thread_local bool watching = false;
thread_local probe::Findings found;

inline void note(const char* what, void* caller) {
  if (!watching) return;
  // The post-increment lets only the first call store its name and caller; later ones just add to
  // the count. A malloc followed by a free leaves calls at 2 and first at "malloc".
  if (found.calls++ == 0) {
    found.first = what;
    found.caller = caller;
  }
}

// A macro, because the return address must be taken in the interposed function's own frame. Taken
// inside note, it could point back into this file instead of at the code that made the call.
#define NOTE(what) note(what, __builtin_return_address(0))

// The C library's function of that name, looked up once.
template <typename Function>
Function next(std::atomic<void*>& cache, const char* name) {
  // Relaxed order is enough: threads that race here look up the same name and store the same
  // address, and no other data is published with it.
  void* function = cache.load(std::memory_order_relaxed);
  if (function == nullptr) {
    // RTLD_NEXT searches the objects after this one in load order, so the lookup skips our own
    // definition of the name.
    function = dlsym(RTLD_NEXT, name);
    cache.store(function, std::memory_order_relaxed);
  }
  return reinterpret_cast<Function>(function);
}

}  // namespace

namespace probe {

// Stretches do not nest: a second start discards what the first had counted.
void startWatching() {
  found = Findings{};
  watching = true;
}

// Must run on the thread that called startWatching, since another thread would read its own
// findings.
Findings stopWatching() {
  watching = false;
  return found;
}

}  // namespace probe

// The allocator.
extern "C" {

void* malloc(size_t size) {
  NOTE("malloc");
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  NOTE("calloc");
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) {
  NOTE("realloc");
  return __libc_realloc(pointer, size);
}

void free(void* pointer) {
  // Freeing null does no allocator work, so it is not counted, though it is still forwarded.
  if (pointer != nullptr) NOTE("free");
  __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
  NOTE("memalign");
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  NOTE("aligned_alloc");
  return __libc_memalign(alignment, size);
}

void* valloc(size_t size) {
  NOTE("valloc");
  return __libc_valloc(size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  NOTE("posix_memalign");
  // The size test also catches 0, which the power-of-two test would let through. With 8-byte
  // pointers, 4 is too small, 24 fails because 24 & 23 is 16, and 16 passes because 16 & 15 is 0.
  // Errors come back as the return value, and result is written only on success.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* pointer = __libc_memalign(alignment, size);
  if (pointer == nullptr) return 12;  // ENOMEM
  *result = pointer;
  return 0;
}

}  // extern "C"

// operator new and delete of the test executable (the plug-in's own ones end
// in malloc and free above).
void* operator new(std::size_t size) {
  NOTE("operator new");
  // operator new must not return null for a size of 0, which malloc may do, so one byte is asked
  // for. Going straight to __libc_malloc counts the call once, under this name.
  void* pointer = __libc_malloc(size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](std::size_t size) {
  NOTE("operator new[]");
  void* pointer = __libc_malloc(size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  NOTE("operator new");
  void* pointer = __libc_memalign(static_cast<size_t>(alignment), size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  NOTE("operator new[]");
  void* pointer = __libc_memalign(static_cast<size_t>(alignment), size != 0 ? size : 1);
  if (pointer == nullptr) throw std::bad_alloc();
  return pointer;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  NOTE("operator new");
  // The nothrow forms pass a null result on to the caller instead of throwing.
  return __libc_malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  NOTE("operator new[]");
  return __libc_malloc(size != 0 ? size : 1);
}
void operator delete(void* pointer) noexcept {
  if (pointer != nullptr) NOTE("operator delete");
  __libc_free(pointer);
}
void operator delete[](void* pointer) noexcept {
  if (pointer != nullptr) NOTE("operator delete[]");
  __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  if (pointer != nullptr) NOTE("operator delete");
  __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  if (pointer != nullptr) NOTE("operator delete[]");
  __libc_free(pointer);
}
// The alignment is not needed: __libc_free takes blocks from __libc_memalign as well as from
// __libc_malloc.
void operator delete(void* pointer, std::align_val_t) noexcept {
  if (pointer != nullptr) NOTE("operator delete");
  __libc_free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
  if (pointer != nullptr) NOTE("operator delete[]");
  __libc_free(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
  if (pointer != nullptr) NOTE("operator delete");
  __libc_free(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
  if (pointer != nullptr) NOTE("operator delete[]");
  __libc_free(pointer);
}

// Locks, waits and system calls, forwarded to the C library. The argument
// types only need the C library's sizes: the names carry no types in C.
#define FORWARD(result, name, parameters, arguments)                       \
  extern "C" result name parameters {                                      \
    NOTE(#name);                                                           \
    static std::atomic<void*> function{nullptr};                           \
    return next<result(*) parameters>(function, #name) arguments;          \
  }

// The name serves as both the finding's text and the symbol looked up, and each expansion has its
// own cached pointer. pthread_mutex_unlock is not in the list, so a lock and unlock pair counts as
// one call.
FORWARD(int, pthread_mutex_lock, (void* mutex), (mutex))
FORWARD(int, pthread_mutex_trylock, (void* mutex), (mutex))
FORWARD(int, pthread_mutex_timedlock, (void* mutex, const void* time), (mutex, time))
FORWARD(int, pthread_rwlock_rdlock, (void* lock), (lock))
FORWARD(int, pthread_rwlock_wrlock, (void* lock), (lock))
FORWARD(int, pthread_rwlock_tryrdlock, (void* lock), (lock))
FORWARD(int, pthread_rwlock_trywrlock, (void* lock), (lock))
FORWARD(int, pthread_spin_lock, (void* lock), (lock))
FORWARD(int, pthread_cond_wait, (void* condition, void* mutex), (condition, mutex))
FORWARD(int, pthread_cond_timedwait, (void* condition, void* mutex, const void* time),
        (condition, mutex, time))
FORWARD(int, pthread_cond_signal, (void* condition), (condition))
FORWARD(int, pthread_cond_broadcast, (void* condition), (condition))
FORWARD(int, sem_wait, (void* semaphore), (semaphore))
FORWARD(int, sem_timedwait, (void* semaphore, const void* time), (semaphore, time))
FORWARD(int, sem_post, (void* semaphore), (semaphore))
FORWARD(intptr_t, write, (int file, const void* bytes, size_t count), (file, bytes, count))
FORWARD(int, nanosleep, (const void* duration, void* remaining), (duration, remaining))
FORWARD(int, clock_nanosleep, (int clock, int flags, const void* duration, void* remaining),
        (clock, flags, duration, remaining))
FORWARD(int, usleep, (unsigned microseconds), (microseconds))
FORWARD(int, sched_yield, (), ())

extern "C" long syscall(long number, ...) {
  // Written out because the macro cannot pass on a variable argument list.
  NOTE("syscall");
  static std::atomic<void*> function{nullptr};
  std::va_list arguments;
  va_start(arguments, number);
  long a[6];
  // The number of arguments passed is not known here, so six are read and forwarded, the most a
  // Linux system call takes.
  for (long& argument : a) argument = va_arg(arguments, long);
  va_end(arguments);
  return next<long (*)(long, ...)>(function, "syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
