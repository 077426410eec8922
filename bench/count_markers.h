// Marks the work whose instructions the qemu counter (bench/qemu_insn_count.c)
// counts: it finds these two functions by their symbols in the program and
// counts from each call of the first to the following call of the second.
// They do nothing else; outside qemu they cost a call each.
#pragma once

// Distinct bodies, so that the linker cannot fold the two into one symbol.
extern "C" __attribute__((noinline, used)) inline void count_markers_begin() {
  asm volatile("nop" ::: "memory");
}
extern "C" __attribute__((noinline, used)) inline void count_markers_end() {
  asm volatile("nop\n\tnop" ::: "memory");
}
