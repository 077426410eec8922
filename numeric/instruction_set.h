// Functions compiled twice: once for the architecture's baseline, once for the
// instructions that make a fused multiply-add one instruction (VFPv4 on
// 32-bit ARM; FMA, with AVX2 for the vector loops, on x86-64). The library is
// built for the baseline, where std::fma is glibc's exact function: the same
// bits, but a call (and on a VFPv3 unit or an x86-64 processor before FMA a
// software routine of some 230 instructions) per operation. The hot loops
// outside the stage kernels therefore come as twins of one always-inlined
// body, and an InstructionSet value says which one runs: the fused twin only
// where the processor has the instruction, as the stage kernel chosen for it
// says (engine/stage_kernel.h). ARMv8-A always has the instruction: both twins
// are the same code there.
//
// Processors without the instruction run the plain twin by default: the same
// body in baseline code, each product rounded before its add (ProductRounded).
// Its output differs from the fused builds' by a few float units in the last
// place; the baseline twin with glibc's fma stays for renders that must be
// identical to a fused machine's.
//
// A twin pair whose body multiplies and adds is written once, as a template
// over how a multiply-add rounds:
//
//   template <class Rounding>
//   QUILLET_ALWAYS_INLINE double glide(double a, double b, double c) {
//     return Rounding::multiplyAdd(a, b, c);
//   }
//   QUILLET_TWINS(Glide, glide);
//   ...
//   instructions.run<Glide>(a, b, c)
//
// A body without a multiply-add (only its vector width differs) is a plain
// function, its twins QUILLET_TWINS_WITHOUT_MULTIPLY_ADD.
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

namespace quillet {

// a * b + c rounded once: the instruction in a fused twin, glibc's exact
// function in baseline code.
struct RoundedOnce {
  static QUILLET_ALWAYS_INLINE double multiplyAdd(double a, double b, double c) {
    return __builtin_fma(a, b, c);
  }
  static QUILLET_ALWAYS_INLINE float multiplyAdd(float a, float b, float c) {
    return __builtin_fmaf(a, b, c);
  }
};

// a * b + c with the product rounded before the add: a multiply and an add
// on any floating-point unit (or VFP's vmla, which rounds the same way). The
// build never contracts them into a fused one (-ffp-contract=off).
struct ProductRounded {
  static QUILLET_ALWAYS_INLINE double multiplyAdd(double a, double b, double c) { return a * b + c; }
  static QUILLET_ALWAYS_INLINE float multiplyAdd(float a, float b, float c) { return a * b + c; }
};

}  // namespace quillet

// Name::onFused, Name::onBaseline and Name::onPlain: the twins of the
// always-inlined template `body`.
#define QUILLET_TWINS(Name, body)                                                     \
  struct Name {                                                                       \
    template <class... Arguments>                                                     \
    QUILLET_FUSED_TARGET static auto onFused(Arguments&&... arguments) {              \
      return body<::quillet::RoundedOnce>(std::forward<Arguments>(arguments)...);     \
    }                                                                                 \
    template <class... Arguments>                                                     \
    static auto onBaseline(Arguments&&... arguments) {                                \
      return body<::quillet::RoundedOnce>(std::forward<Arguments>(arguments)...);     \
    }                                                                                 \
    template <class... Arguments>                                                     \
    static auto onPlain(Arguments&&... arguments) {                                   \
      return body<::quillet::ProductRounded>(std::forward<Arguments>(arguments)...);  \
    }                                                                                 \
  }

// The same for a body without a multiply-add: its plain twin is the baseline one.
#define QUILLET_TWINS_WITHOUT_MULTIPLY_ADD(Name, body)                         \
  struct Name {                                                                \
    template <class... Arguments>                                              \
    QUILLET_FUSED_TARGET static auto onFused(Arguments&&... arguments) {       \
      return body(std::forward<Arguments>(arguments)...);                      \
    }                                                                          \
    template <class... Arguments>                                              \
    static auto onBaseline(Arguments&&... arguments) {                         \
      return body(std::forward<Arguments>(arguments)...);                      \
    }                                                                          \
    template <class... Arguments>                                              \
    static auto onPlain(Arguments&&... arguments) {                            \
      return body(std::forward<Arguments>(arguments)...);                      \
    }                                                                          \
  }

namespace quillet {

// How the processor runs a multiply-add, and so which twin of a pair runs:
// the fused instruction, the baseline's exact emulation (glibc's fma), or the
// plain form with the product rounded before the add.
class InstructionSet {
 public:
  constexpr InstructionSet() = default;  // the baseline, exact
  static constexpr InstructionSet baseline() { return InstructionSet(Form::kExact); }
  static constexpr InstructionSet withFusedMultiplyAdd() { return InstructionSet(Form::kFused); }
  static constexpr InstructionSet plain() { return InstructionSet(Form::kPlain); }

  constexpr bool hasFusedMultiplyAdd() const { return form_ == Form::kFused; }
  // Products rounded before their adds: not the fused builds' bits.
  constexpr bool isPlain() const { return form_ == Form::kPlain; }

  // Twins::onFused, Twins::onBaseline or Twins::onPlain (a QUILLET_TWINS pair)
  // with `arguments`.
  template <class Twins, class... Arguments>
  auto run(Arguments&&... arguments) const {
    if (form_ == Form::kFused) return Twins::onFused(std::forward<Arguments>(arguments)...);
    if (form_ == Form::kPlain) return Twins::onPlain(std::forward<Arguments>(arguments)...);
    return Twins::onBaseline(std::forward<Arguments>(arguments)...);
  }

  // a * b + c as this instruction set's twins round it, for code outside the
  // hot loops (compiled for the baseline: a call to glibc's fma unless plain).
  double multiplyAdd(double a, double b, double c) const {
    return isPlain() ? ProductRounded::multiplyAdd(a, b, c) : RoundedOnce::multiplyAdd(a, b, c);
  }

 private:
  enum class Form { kExact, kFused, kPlain };
  constexpr explicit InstructionSet(Form form) : form_(form) {}
  Form form_ = Form::kExact;
};

}  // namespace quillet
