#!/usr/bin/env bash
# Draws the pictures in docs/ again from this tree: the coefficient tables'
# responses (quillet-tables-plot, at 44100 Hz) and the six factory programs'
# responses measured through the plug-in (quillet demo, at 48000 Hz), the
# README's picture. Run after a change to the tables or the plots.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target quillet-tables-plot quillet quillet-eq
plot=./build/native/tools/plot/quillet-tables-plot
for band in hf hm lm lf; do
  "$plot" "$band" 44100 "docs/$band.png"
  "$plot" --mirror "$band" 44100 "docs/$band-mirror.png"
done
"$plot" hp,lp 44100 docs/hp-lp.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/native/tools/quillet/quillet demo "$work/demo" --seconds 0.5 --quiet
cp "$work/demo/programs.png" docs/programs.png
echo "docs/*.png drawn again"
