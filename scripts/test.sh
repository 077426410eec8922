#!/usr/bin/env bash
# Builds every target and runs every test: native, then aarch64 and armhf under
# qemu-user; then the native tests again under the sanitizers, with the
# fuzzers for a bounded time. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --tests
# Debian 11 userlands, one per target, in which each build's tests load the
# libraries with Debian 11's own hosts (tests/portable): made once, then
# cached. (Each build's configure fetches its Debian 11 sysroot the same way.)
echo "=== Debian 11 userlands"
for triplet in x86_64-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf; do
  ./scripts/bullseye.sh userland "$triplet"
done

jobs=$(nproc)
for preset in native aarch64 armhf; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
# The armhf library on a processor without VFPv4 (qemu-user's Cortex-A8): the
# exact fallback paths, asked for with QUILLET_EXACT_FMA=1. (The same-bits
# render, the digests and the plain path's bound on the older processor models
# of each architecture are part of each build's tests.)
# Through the built libraries, as hosts drive them:
host_level="PluginTest|HostSequences|RobustnessTest|OutputDigestTest|Lifecycle|Lv2Lifecycle|Lv2AdapterTest|QuilletOurPlugin"
# The engine alone: its fast path against the frame-by-frame form, and its digest.
engine_level="FastPath|OutputDigest"
echo "=== armhf on a Cortex-A8: the host-level tests and the engine's equivalence"
QEMU_CPU=cortex-a8 QUILLET_EXACT_FMA=1 ctest --preset armhf -j "$jobs" -R "^($host_level|$engine_level)\."
echo "=== the same render on every target, bit for bit"
cmake "-DFILES=build/native/same-bits.wav;build/aarch64/same-bits.wav;build/armhf/same-bits.wav" \
  -P tests/tools/compare_same_bits.cmake
echo "=== asan: the native tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzzers"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
echo "=== tsan: the tests with threads under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"
echo "=== all targets built and tested"
