// Functions compiled twice: once for the architecture's baseline, once for the
// instructions that make a fused multiply-add one instruction (VFPv4 on
// 32-bit ARM; FMA, with AVX2 for the vector loops, on x86-64). The library is
// built for the baseline, where std::fma is glibc's exact function: the same
// bits, but a call (and on a VFPv3 unit a long software routine) per
// operation. The hot loops outside the stage kernels therefore come as twins
// of one always-inlined body, and an InstructionSet value says which one runs:
// the fused twin only where the processor has the instruction, as the stage
// kernel chosen for it says (engine/stage_kernel.h). ARMv8-A always has the
// instruction: both twins are the same code there.
//
// A twin pair is written once:
//
//   QUILLET_ALWAYS_INLINE double glide(double a, double b, double c) { ... }
//   QUILLET_TWINS(Glide, glide);
//   ...
//   instructions.run<Glide>(a, b, c)
//
// The fused twins use __builtin_fma and __builtin_fmaf, which the compiler
// expands in the twin's own instruction set, and call nothing that is not
// inlined into them, so that no function compiled beyond the baseline is
// reachable from baseline code. Their names say "Fused", which the library's
// disassembly check reads.
#pragma once

#include <utility>

#if defined(__x86_64__)
#define QUILLET_FUSED_TARGET __attribute__((target("avx2,fma")))
#elif defined(__arm__)
#define QUILLET_FUSED_TARGET __attribute__((target("fpu=vfpv4-d16")))
#else
#define QUILLET_FUSED_TARGET
#endif

#define QUILLET_ALWAYS_INLINE inline __attribute__((always_inline))

// Name::onFused and Name::onBaseline: the twins of the always-inlined `body`.
#define QUILLET_TWINS(Name, body)                                              \
  struct Name {                                                                \
    template <class... Arguments>                                              \
    QUILLET_FUSED_TARGET static auto onFused(Arguments&&... arguments) {       \
      return body(std::forward<Arguments>(arguments)...);                      \
    }                                                                          \
    template <class... Arguments>                                              \
    static auto onBaseline(Arguments&&... arguments) {                         \
      return body(std::forward<Arguments>(arguments)...);                      \
    }                                                                          \
  }

namespace quillet {

// Whether the processor runs a fused multiply-add as one instruction, and so
// which twin of a pair runs.
class InstructionSet {
 public:
  constexpr InstructionSet() = default;  // the baseline
  static constexpr InstructionSet baseline() { return InstructionSet(false); }
  static constexpr InstructionSet withFusedMultiplyAdd() { return InstructionSet(true); }

  constexpr bool hasFusedMultiplyAdd() const { return fused_; }

  // Twins::onFused or Twins::onBaseline (a QUILLET_TWINS pair) with `arguments`.
  template <class Twins, class... Arguments>
  auto run(Arguments&&... arguments) const {
    return fused_ ? Twins::onFused(std::forward<Arguments>(arguments)...)
                  : Twins::onBaseline(std::forward<Arguments>(arguments)...);
  }

 private:
  constexpr explicit InstructionSet(bool fused) : fused_(fused) {}
  bool fused_ = false;
};

}  // namespace quillet
