// Functions compiled twice: once for the architecture's baseline, once for the
// instructions that make a fused multiply-add one instruction (VFPv4 on
// 32-bit ARM; FMA, with AVX2 for the vector loops, on x86-64). The library is
// built for the baseline, where std::fma is glibc's exact function: the same
// bits, but a call (and on a VFPv3 unit a long software routine) per
// operation. The hot loops outside the stage kernels therefore come in two
// twins from one always-inlined body; an instance runs the fused twin only
// when it runs an instruction-set stage kernel, which it chose from what the
// processor reports. ARMv8-A always has the instruction: both twins are the
// same code there.
//
// The fused twins use __builtin_fma and __builtin_fmaf, which the compiler
// expands in the twin's own instruction set, and call nothing that is not
// inlined into them, so that no function compiled beyond the baseline is
// reachable from baseline code.
#pragma once

#if defined(__x86_64__)
#define QUILLET_FUSED_TARGET __attribute__((target("avx2,fma")))
#elif defined(__arm__)
#define QUILLET_FUSED_TARGET __attribute__((target("fpu=vfpv4-d16")))
#else
#define QUILLET_FUSED_TARGET
#endif

#define QUILLET_ALWAYS_INLINE inline __attribute__((always_inline))
