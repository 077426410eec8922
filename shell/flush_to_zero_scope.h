// Runs a stretch of code with subnormal floats flushed to zero and gives the
// floating-point control register its previous value back on every way out,
// an exception included. The host's own mode must survive our audio block.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace mpc {

class FlushToZeroScope {
 public:
#if defined(__aarch64__)
  using ControlWord = uint64_t;
  static constexpr ControlWord kFlushBits = ControlWord{1} << 24;  // FPCR.FZ
#elif defined(__arm__)
  using ControlWord = uint32_t;
  static constexpr ControlWord kFlushBits = ControlWord{1} << 24;  // FPSCR.FZ
#elif defined(__x86_64__) || defined(__i386__)
  using ControlWord = uint32_t;
  static constexpr ControlWord kFlushBits = 0x8040;  // MXCSR flush-to-zero + denormals-are-zero
#else
  using ControlWord = uint32_t;
  static constexpr ControlWord kFlushBits = 0;
#endif

  FlushToZeroScope() noexcept : saved_(readControlRegister()) {
    writeControlRegister(saved_ | kFlushBits);
  }
  ~FlushToZeroScope() { writeControlRegister(saved_); }

  FlushToZeroScope(const FlushToZeroScope&) = delete;
  FlushToZeroScope& operator=(const FlushToZeroScope&) = delete;

  static ControlWord readControlRegister() noexcept {
    ControlWord value = 0;
#if defined(__aarch64__)
    asm volatile("mrs %0, fpcr" : "=r"(value) : : "memory");
#elif defined(__arm__)
    asm volatile("vmrs %0, fpscr" : "=r"(value) : : "memory");
#elif defined(__x86_64__) || defined(__i386__)
    value = _mm_getcsr();
#endif
    return value;
  }

  static void writeControlRegister(ControlWord value) noexcept {
#if defined(__aarch64__)
    asm volatile("msr fpcr, %0" : : "r"(value) : "memory");
#elif defined(__arm__)
    asm volatile("vmsr fpscr, %0" : : "r"(value) : "memory");
#elif defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(value);
#else
    (void)value;
#endif
  }

 private:
  ControlWord saved_;
};

}  // namespace mpc
