#!/usr/bin/env bash
# Builds every target and runs every test: native, then aarch64 and armhf under
# qemu-user. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --tests

jobs=$(nproc)
for preset in native aarch64 armhf; do
  echo "=== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
echo "=== the same render on every target, bit for bit"
cmake "-DFILES=build/native/same-bits.wav;build/aarch64/same-bits.wav;build/armhf/same-bits.wav" \
  -P tests/tools/compare_same_bits.cmake
echo "=== all targets built and tested"
