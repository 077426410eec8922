#!/usr/bin/env bash
# The plug-in's main job: build the native plug-in and the command-line host,
# show what a host sees of the plug-in, and render the demonstration: a
# built-in drum-and-chord signal through every factory program, and the
# programs' magnitude responses in one picture.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target quillet-eq quillet

quillet=./build/native/tools/quillet/quillet
echo
echo "=== what a host sees (quillet info, first lines)"
"$quillet" info | sed -n '1,4p;/^Parameters/,/^Programs/p' | sed '$d'
"$quillet" info | sed -n '/^Programs/,$p'

echo
echo "=== the demonstration (quillet demo out/)"
"$quillet" demo out --force   # the files of an earlier run are replaced

echo
echo "Files:"
echo "  $(pwd)/out/input.wav            the demonstration signal (8 s, 48 kHz, 32-bit float)"
echo "  $(pwd)/out/<program>.wav        the signal through each factory program"
echo "  $(pwd)/out/programs.png         the six programs' magnitude responses (CSV beside it)"
echo "  plug-in: $(pwd)/build/native/quillet-eq.so   host: $quillet (quillet --help)"
