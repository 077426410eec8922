// What bounds the AVX2 stage kernel on this processor: the latencies of the
// operations in one stage's recurrence, and how many fused multiply-adds and
// 256-bit loads the core starts per cycle. Cycles are counted against a chain
// of dependent integer additions, one cycle each on every x86-64 core, so the
// figures hold whatever the clock runs at (no cycle counter is needed, which
// virtual machines often hide).
//
//   vector_unit_probe        prints each figure and the kernel's floor
#include <cstdio>

#if defined(__x86_64__)
#include <time.h>

namespace {

constexpr long kRounds = 100000000;

double seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Four dependent additions a round: the clock.
double cyclesPerSecond() {
  long x = 0;
  const double start = seconds();
  for (long i = 0; i < kRounds; ++i) {
    asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  }
  return 4.0 * static_cast<double>(kRounds) / (seconds() - start);
}

// Cycles a round of `body` (in a loop of kRounds rounds) takes.
#define QUILLET_PROBE(name, body, ...)                                      \
  __attribute__((target("avx2,fma"))) double name(double hz) {             \
    alignas(32) static double memory[64];                                  \
    const double start = seconds();                                        \
    asm volatile("mov %0, %%rcx\n1:\n" body "dec %%rcx\n\tjnz 1b"          \
                 :                                                         \
                 : "r"(kRounds), "r"(memory)                               \
                 : "rcx", "memory", __VA_ARGS__);                          \
    return (seconds() - start) * hz / static_cast<double>(kRounds);        \
  }

QUILLET_PROBE(fmaChain,
              "vfmadd231pd %%ymm1, %%ymm2, %%ymm0\n\tvfmadd231pd %%ymm1, %%ymm2, %%ymm0\n\t"
              "vfmadd231pd %%ymm1, %%ymm2, %%ymm0\n\tvfmadd231pd %%ymm1, %%ymm2, %%ymm0\n\t",
              "xmm0")
QUILLET_PROBE(mulChain,
              "vmulpd %%ymm1, %%ymm0, %%ymm0\n\tvmulpd %%ymm1, %%ymm0, %%ymm0\n\t"
              "vmulpd %%ymm1, %%ymm0, %%ymm0\n\tvmulpd %%ymm1, %%ymm0, %%ymm0\n\t",
              "xmm0")
QUILLET_PROBE(addChain,
              "vaddpd %%ymm1, %%ymm0, %%ymm0\n\tvaddpd %%ymm1, %%ymm0, %%ymm0\n\t"
              "vaddpd %%ymm1, %%ymm0, %%ymm0\n\tvaddpd %%ymm1, %%ymm0, %%ymm0\n\t",
              "xmm0")
// Eight independent fused multiply-adds a round.
QUILLET_PROBE(fmaEight,
              "vfmadd231pd %%ymm1, %%ymm2, %%ymm3\n\tvfmadd231pd %%ymm1, %%ymm2, %%ymm4\n\t"
              "vfmadd231pd %%ymm1, %%ymm2, %%ymm5\n\tvfmadd231pd %%ymm1, %%ymm2, %%ymm6\n\t"
              "vfmadd231pd %%ymm1, %%ymm2, %%ymm7\n\tvfmadd231pd %%ymm1, %%ymm2, %%ymm8\n\t"
              "vfmadd231pd %%ymm1, %%ymm2, %%ymm9\n\tvfmadd231pd %%ymm1, %%ymm2, %%ymm10\n\t",
              "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10")
// Eight independent 256-bit loads a round.
QUILLET_PROBE(loadEight,
              "vmovapd (%1), %%ymm3\n\tvmovapd 32(%1), %%ymm4\n\tvmovapd 64(%1), %%ymm5\n\t"
              "vmovapd 96(%1), %%ymm6\n\tvmovapd 128(%1), %%ymm7\n\tvmovapd 160(%1), %%ymm8\n\t"
              "vmovapd 192(%1), %%ymm9\n\tvmovapd 224(%1), %%ymm10\n\t",
              "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10")
// A register stored, loaded back and added to: a value spilled between two
// steps of a recurrence.
QUILLET_PROBE(spillChain,
              "vmovapd %%ymm0, (%1)\n\tvmovapd (%1), %%ymm0\n\tvaddpd %%ymm1, %%ymm0, %%ymm0\n\t",
              "xmm0")

}  // namespace

int main() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    std::printf("this processor has no AVX2 and FMA: nothing to probe\n");
    return 0;
  }
  const double hz = cyclesPerSecond();
  const double fma = fmaChain(hz) / 4;
  const double mul = mulChain(hz) / 4;
  const double add = addChain(hz) / 4;
  const double fmaPerCycle = 8 / fmaEight(hz);
  const double loadsPerCycle = 8 / loadEight(hz);
  const double spill = spillChain(hz) - add;
  std::printf("clock                          %6.2f GHz\n", hz * 1e-9);
  std::printf("latency, cycles: fma %.1f, mul %.1f, add %.1f; store to load %.1f\n", fma, mul, add,
              spill);
  std::printf("per cycle: fused multiply-adds %.2f, 256-bit loads %.2f\n", fmaPerCycle,
              loadsPerCycle);
  // The stage step: three fused multiply-adds and two products (the multiply
  // pipes), one sum; its recurrence s1 -> y -> product -> multiply-add -> sum.
  // 21 stages of two channels in registers of two stages: 11 registers a
  // frame, each with its five coefficients, which 16 registers cannot also
  // hold beside the state, so they are loaded.
  const int registers = 11;
  std::printf("one stage's recurrence:        %6.1f cycles a frame\n", fma + mul + fma + add);
  std::printf("21 stages, multiply pipes:     %6.1f cycles a frame\n", registers * 5 / fmaPerCycle);
  std::printf("21 stages, coefficient loads:  %6.1f cycles a frame\n", registers * 5 / loadsPerCycle);
  return 0;
}
#else
int main() {
  std::printf("the probe is for x86-64 processors\n");
  return 0;
}
#endif
