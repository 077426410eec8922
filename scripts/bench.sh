#!/usr/bin/env bash
# Measures the plug-in's cost per stereo frame (44100 Hz, blocks of 512 frames,
# stereo noise) and compares it with a peer, LSP's "Para Equalizer x16 Stereo"
# (Debian's lsp-plugins-vst) with 16 filters engaged, in the same run.
#
#   scripts/bench.sh [ROUNDS]
#   scripts/bench.sh arm        # part 4 only
#
# 1. Google Benchmark through VSTPluginMain and processReplacing: steady state
#    with every band engaged (factory program "Snare Crack"), a gain glide, a
#    position crossfade starting in every block, Power crossfades, asleep.
# 2. Ours against the peer, run against run: ROUNDS rounds (default 9), each
#    timing both plug-ins in processes of their own, the order alternating.
#    Each process reports its fastest pass (the one least disturbed by other
#    work on the machine); the ratio is taken round by round, and the medians
#    over the rounds are printed. On a processor with AVX-512 ours runs twice
#    a round, with the kernel it chooses and with AVX2's. Then each stage
#    kernel alone on the settled chain, and the vector unit's latencies and
#    issue rates that bound the AVX2 kernel (bench/vector_unit_probe.cpp).
# 3. callgrind instructions per stereo frame of processReplacing: deterministic
#    where times are not.
# 4. The aarch64 and armhf builds under qemu-user, counted by our qemu plug-in
#    (bench/qemu_insn_count.c): guest instructions per stereo frame of the
#    plug-in and the peer (Debian's arm64 and armhf builds of lsp-plugins-vst,
#    unpacked into build/peer), and of the engine alone in each scenario.
#    armhf's kernels for units with 16 double registers run by name, as
#    qemu's processor models all have 32.
#    Processors without fused multiply-add (armhf: Cortex-A9; x86_64 under
#    qemu-x86_64 -cpu Nehalem, beside -cpu Haswell for the fast path on the
#    same counter) run the plain kernel, or the exact fallback with
#    QUILLET_EXACT_FMA=1. QUILLET_BENCH_ARM=0 skips this part.
#
# Installs lsp-plugins-vst when it is missing (only this script needs it), and
# the arm64 and armhf libraries the ARM peers link.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
only_arm=0
if [ "$rounds" = arm ]; then only_arm=1; fi
build=build/bench

./scripts/setup.sh >/dev/null
peer=""
for dir in /usr/lib/vst/lsp-plugins /usr/lib/lxvst/lsp-plugins /usr/lib/vst /usr/lib/lxvst; do
  if [ -f "$dir/para-equalizer-x16-stereo.so" ]; then peer="$dir/para-equalizer-x16-stereo.so"; break; fi
done
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if [ -z "$peer" ]; then
  echo "bench: installing lsp-plugins-vst (the peer)"
  $sudo_cmd apt-get install -y -q --no-install-recommends lsp-plugins-vst >/dev/null
  peer=/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so
fi

echo "=== build ($build)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON \
  -DQUILLET_BUILD_TESTS=OFF -DQUILLET_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quillet-eq plugin_bench engine_bench vst_timer \
  engine_render qemu_insn_count vector_unit_probe >/dev/null
ours="$build/quillet-eq.so"
timer="$build/bench/vst_timer"

# The peer: IIR mode; filter 0 a high-pass, 15 a low-pass, 1 a low shelf, 14 a
# high shelf, 2 to 13 bells, all with slope x1 (one second-order section each)
# in LSP's default filter mode (RLC, bilinear transform), gains of +-3.6 dB and
# Q 1. Enumerations are normalised as index / (count - 1), taken at the middle
# of their index's range.
peer_settings=(--set mode=0)
for i in $(seq 0 15); do
  case $i in
    0) type=0.3125 ;;   # Hi-pass
    15) type=0.5625 ;;  # Lo-pass
    1) type=0.6875 ;;   # Lo-shelf
    14) type=0.4375 ;;  # Hi-shelf
    *) type=0.1875 ;;   # Bell
  esac
  gain=0.55
  if [ $((i % 2)) -eq 1 ]; then gain=0.45; fi
  peer_settings+=(--set "ft_$i=$type" --set "fm_$i=0" --set "s_$i=0" --set "g_$i=$gain" \
    --set "q_$i=0.01")
done
ours_settings=(--program 3)

if [ "$only_arm" = 0 ]; then
echo
echo "=== 1. the plug-in through processReplacing (Google Benchmark, ns per stereo frame)"
"$build/bench/plugin_bench" --benchmark_format=csv --benchmark_report_aggregates_only=true \
  2>/dev/null | awk -F, '
  NR == 1 { for (i = 1; i <= NF; ++i) if ($i ~ /ns_per_frame/) column = i; next }
  {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/")
    scenario = part[1]
    statistic = name; sub(/.*_/, "", statistic)
    if (statistic == "median") median[scenario] = $column
    if (statistic == "min") { fastest[scenario] = $column; order[++n] = scenario }
  }
  END {
    printf "%-20s %10s %10s %18s\n", "scenario", "median", "fastest", "fastest/steady"
    for (k = 1; k <= n; ++k) {
      s = order[k]
      printf "%-20s %10.2f %10.2f %17.1f%%\n", s, median[s], fastest[s], 100 * fastest[s] / fastest["SteadyState"]
    }
  }'

echo
echo "=== 2. ours against $peer, $rounds rounds, steady state"
# Ours runs each round with the kernel this processor chooses; where it has
# AVX-512, with that kernel and again with AVX2's (QUILLET_STAGE_KERNEL).
time_of() {  # plug-in, settings...: fastest pass in ns per frame
  local plugin=$1
  shift
  "$timer" "$plugin" "$@" --blocks 20 --repeat 500 | awk '{print $4}'
}
kernels=(chosen)
if grep -qw avx512f /proc/cpuinfo 2>/dev/null; then kernels=(avx512 avx2); fi
declare -A ours_times ratios
peer_times=()
for r in $(seq 1 "$rounds"); do
  order=("${kernels[@]}" peer)
  if [ $((r % 2)) -eq 0 ]; then order=(peer "${kernels[@]}"); fi
  declare -A o=()
  for who in "${order[@]}"; do
    case $who in
      peer) p=$(time_of "$peer" "${peer_settings[@]}") ;;
      chosen) o[$who]=$(time_of "$ours" "${ours_settings[@]}") ;;
      *) o[$who]=$(QUILLET_STAGE_KERNEL=$who time_of "$ours" "${ours_settings[@]}") ;;
    esac
  done
  peer_times+=("$p")
  line=$(printf "round %2d: peer %7.2f ns" "$r" "$p")
  for k in "${kernels[@]}"; do
    ratio=$(awk -v o="${o[$k]}" -v p="$p" 'BEGIN {printf "%.3f", o / p}')
    ours_times[$k]+="${o[$k]} "
    ratios[$k]+="$ratio "
    line+=$(printf "  ours (%s) %7.2f ns ratio %s" "$k" "${o[$k]}" "$ratio")
  done
  echo "$line"
done
median() { printf "%s\n" "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
for k in "${kernels[@]}"; do
  # shellcheck disable=SC2086
  printf "median (%s kernel):   ours %7.2f ns  peer %7.2f ns  ratio %s (ours / peer, round by round)\n" \
    "$k" "$(median ${ours_times[$k]})" "$(median "${peer_times[@]}")" "$(median ${ratios[$k]})"
done

echo
echo "=== 2b. each stage kernel alone on the settled chain, and what bounds AVX2's"
"$build/bench/engine_bench" --benchmark_filter=KernelAlone --benchmark_format=csv 2>/dev/null | awk -F, '
  NR == 1 { for (i = 1; i <= NF; ++i) if ($i ~ /ns_per_frame/) column = i; next }
  { name = $1; gsub(/"/, "", name); sub(/KernelAlone\//, "", name); printf "%-16s %8.2f ns per frame\n", name, $column }'
"$build/bench/vector_unit_probe"

echo
echo "=== 3. callgrind: instructions per stereo frame"
instructions_per_frame() {  # program and arguments; prints Ir per frame of renderBlocks
  local out
  out=$(mktemp)
  local frames
  frames=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*renderBlocks*' \
    "$@" 2>/dev/null | awk '/^frames/ {print $2}')
  local ir
  ir=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  rm -f "$out"
  awk -v i="$ir" -v f="$frames" 'BEGIN {printf "%.1f", i / f}'
}
printf "%-44s %10s\n" "what" "Ir/frame"
printf "%-44s %10s\n" "ours, processReplacing, steady (Snare Crack)" \
  "$(instructions_per_frame "$timer" "$ours" "${ours_settings[@]}" --render --blocks 100)"
printf "%-44s %10s\n" "ours, processReplacing, asleep (silence)" \
  "$(instructions_per_frame "$timer" "$ours" "${ours_settings[@]}" --silent --render --blocks 100)"
printf "%-44s %10s\n" "peer, processReplacing, 16 filters" \
  "$(instructions_per_frame "$timer" "$peer" "${peer_settings[@]}" --render --blocks 100)"
for scenario in steady glide crossfade switch; do
  printf "%-44s %10s\n" "ours, engine alone, $scenario" \
    "$(instructions_per_frame "$build/bench/engine_render" "$scenario" 100)"
done
fi

if [ "${QUILLET_BENCH_ARM:-1}" = 0 ]; then exit 0; fi
echo
echo "=== 4. ARM builds under qemu-user: guest instructions per stereo frame"
counter="$PWD/$build/bench/libqemu_insn_count.so"
peer_libraries=(libc6 libcairo2 libfreetype6 libsndfile1 libstdc++6 libx11-6 libxrandr2)
# The processor model comes from QEMU_CPU (qemu-user reads it), the default
# being one with every instruction set.
qemu_instructions_per_frame() {  # arch, program and arguments; guest instructions per frame
  local arch=$1
  shift
  local qemu=qemu-aarch64 sysroot=/usr/aarch64-linux-gnu
  if [ "$arch" = armhf ]; then qemu=qemu-arm; sysroot=/usr/arm-linux-gnueabihf; fi
  if [ "$arch" = x86_64 ]; then qemu=qemu-x86_64; sysroot=/; fi
  "$qemu" -L "$sysroot" -d plugin -plugin "$counter" "$@" 2>&1 | awk '
    /^frames/ { frames = $2; sub(/instructions.*/, "", frames); }
    /instructions/ { sub(/.*instructions /, ""); instructions = $1 }
    END { if (frames > 0) printf "%.1f", instructions / frames; else printf "failed" }'
}
for arch in aarch64 armhf; do
  debian_arch=arm64
  if [ "$arch" = armhf ]; then debian_arch=armhf; fi
  arm_build=build/bench-$arch
  cmake --no-warn-unused-cli -S . -B "$arm_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF \
    -DQUILLET_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$arm_build" -j "$(nproc)" --target quillet-eq vst_timer engine_render >/dev/null

  # The peer of the architecture, unpacked (it would replace the native one if
  # installed), with the libraries it links.
  unpacked=build/peer/$debian_arch
  if [ ! -f "$unpacked/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so" ]; then
    missing=()
    for p in "${peer_libraries[@]}"; do
      dpkg -s "$p:$debian_arch" >/dev/null 2>&1 || missing+=("$p:$debian_arch")
    done
    if [ ${#missing[@]} -gt 0 ]; then
      $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    fi
    mkdir -p build/peer
    (cd build/peer && rm -f lsp-plugins-vst_*_"$debian_arch".deb &&
      apt-get download -q "lsp-plugins-vst:$debian_arch" >/dev/null &&
      rm -rf "$debian_arch" && dpkg-deb -x lsp-plugins-vst_*_"$debian_arch".deb "$debian_arch")
  fi
  # The peer's loader searches its folder for its core library; under 32-bit
  # qemu-user that listing fails on filesystems with 64-bit inode numbers, so
  # the peer runs from a copy in tmpfs.
  peer_dir=$(mktemp -d /dev/shm/quillet-peer.XXXXXX)
  cp "$unpacked"/usr/lib/vst/lsp-plugins/{para-equalizer-x16-stereo.so,lsp-plugins-vst2-*.so} "$peer_dir/"

  arm_timer=$arm_build/bench/vst_timer
  ours_arm=$arm_build/quillet-eq-$arch.so
  echo "--- $arch"
  printf "%-44s %10s\n" "what" "insn/frame"
  printf "%-44s %10s\n" "ours, processReplacing, steady (Snare Crack)" \
    "$(qemu_instructions_per_frame "$arch" "$arm_timer" "$ours_arm" "${ours_settings[@]}" --render --warmup 40 --blocks 20)"
  printf "%-44s %10s\n" "peer, processReplacing, 16 filters" \
    "$(qemu_instructions_per_frame "$arch" "$arm_timer" "$peer_dir/para-equalizer-x16-stereo.so" "${peer_settings[@]}" --render --warmup 40 --blocks 20)"
  for scenario in steady glide crossfade switch; do
    printf "%-44s %10s\n" "ours, engine alone, $scenario" \
      "$(qemu_instructions_per_frame "$arch" "$arm_build/bench/engine_render" "$scenario" 40)"
  done
  if [ "$arch" = armhf ]; then
    # Units with only the baseline's 16 double registers (qemu's models all
    # have 32): their kernels, run by name, engine alone.
    for kernel in vfpv4 vfpv3; do
      printf "%-44s %10s\n" "ours, engine alone, steady, $kernel (16 reg.)" \
        "$(qemu_instructions_per_frame "$arch" "$arm_build/bench/engine_render" steady 40 --kernel "$kernel")"
    done
    printf "%-44s %10s\n" "ours, steady, Cortex-A9 (plain, VFPv3-D32)" \
      "$(QEMU_CPU=cortex-a9 qemu_instructions_per_frame "$arch" "$arm_timer" "$ours_arm" "${ours_settings[@]}" --render --warmup 40 --blocks 20)"
    printf "%-44s %10s\n" "ours, steady, Cortex-A9, QUILLET_EXACT_FMA=1" \
      "$(QEMU_CPU=cortex-a9 QUILLET_EXACT_FMA=1 qemu_instructions_per_frame "$arch" "$arm_timer" "$ours_arm" "${ours_settings[@]}" --render --warmup 40 --blocks 20)"
  fi
  rm -rf "$peer_dir"
done

echo "--- x86_64 under qemu-x86_64 (the same counter; callgrind above is the x86_64 figure)"
printf "%-44s %10s\n" "what" "insn/frame"
printf "%-44s %10s\n" "ours, steady, Haswell (AVX2 and FMA)" \
  "$(QEMU_CPU=Haswell qemu_instructions_per_frame x86_64 "$timer" "$ours" "${ours_settings[@]}" --render --warmup 40 --blocks 20)"
printf "%-44s %10s\n" "ours, steady, Nehalem (plain, SSE2)" \
  "$(QEMU_CPU=Nehalem qemu_instructions_per_frame x86_64 "$timer" "$ours" "${ours_settings[@]}" --render --warmup 40 --blocks 20)"
printf "%-44s %10s\n" "ours, steady, Nehalem, QUILLET_EXACT_FMA=1" \
  "$(QEMU_CPU=Nehalem QUILLET_EXACT_FMA=1 qemu_instructions_per_frame x86_64 "$timer" "$ours" "${ours_settings[@]}" --render --warmup 40 --blocks 20)"
