#!/usr/bin/env bash
# Fuzzes longer than the test suite does (20 s per fuzzer there).
#
#   scripts/fuzz.sh [seconds per fuzzer, default 600] [target ...]
#
# Targets: state_chunk, parameter_text, host_calls (all by default). Builds the
# asan preset (clang, AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer)
# into build/asan (or $QUILLET_FUZZ_BUILD) and runs each fuzzer in turn with a
# working corpus in build/fuzz/corpus/<target> (build/fuzz is $QUILLET_FUZZ_WORK
# when set), seeded from the stored one in tests/fuzz/corpus/<target>. Inputs
# that break something are written to build/fuzz/artifacts/. With MERGE=1 the inputs that add coverage are merged
# into the stored corpus afterwards (review the new files before committing:
# the stored corpus is meant to stay small).
#
# An input that broke an invariant, once mended, is kept as
# tests/fuzz/corpus/<target>/regression-<what>: every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(state_chunk parameter_text host_calls); fi
build=${QUILLET_FUZZ_BUILD:-build/asan}
work=${QUILLET_FUZZ_WORK:-build/fuzz}

cmake --preset asan -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$work/artifacts"
for target in "${targets[@]}"; do
  corpus=$work/corpus/$target
  mkdir -p "$corpus"
  echo "=== fuzz_$target for $seconds s"
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -len_control=0 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/$target-" \
    "$corpus" "tests/fuzz/corpus/$target"
  if [ "${MERGE:-0}" = 1 ]; then
    "$build/tests/fuzz/fuzz_$target" -merge=1 -max_len=4096 "tests/fuzz/corpus/$target" "$corpus"
  fi
done
