#!/usr/bin/env bash
# lv2apply (Debian's lilv-utils) renders quillet's demonstration signal
# through the LV2 bundle once per factory program, with the program's values
# set as port values (read from the bundle's presets) and Output moved; each
# render must equal quillet's render of the VST 2 library with the same
# program and Output, bit for bit. lv2apply runs one frame per block, so
# quillet renders in blocks of one frame too.
#
# usage: lv2apply_same_bits.sh LV2APPLY BUNDLE QUILLET INTEROP_AUDIO WORKDIR
set -uo pipefail
lv2apply=$1 bundle=$2 quillet=$3 interop=$4 work=$5
fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work/lv2"
# lilv reads every folder on LV2_PATH as a bundle: give it ours alone (by a
# relative link, which also holds inside a chroot that has both).
ln -s "$(realpath --relative-to="$work/lv2" "$bundle")" "$work/lv2/quillet-eq.lv2"
export LV2_PATH=$work/lv2
"$quillet" signal "$work/in.wav" --seconds 1 --rate 48000 || fail "quillet signal"

# "name|port values" for every preset, in the bundle's order.
presets=$(awk '
  /^<urn:/ { if (name != "") print name "|" values; name = ""; values = "" }
  /rdfs:label/ { sub(/^[^"]*"/, ""); sub(/"[^"]*$/, ""); name = $0 }
  /lv2:symbol/ { gsub(/[";]/, "", $2); symbol = $2 }
  /pset:value/ { values = values " " symbol "=" $2 }
  END { if (name != "") print name "|" values }' "$bundle/presets.ttl")
count=$(grep -c . <<<"$presets")
[ "$count" = 6 ] || fail "expected six presets in $bundle/presets.ttl, found $count"

output=-4.5
while IFS='|' read -r name values; do
  echo "=== $name, Output $output dB"
  args=()
  for pair in $values; do
    symbol=${pair%%=*} value=${pair#*=}
    [ "$symbol" = output ] && value=$output
    args+=(-c "$symbol" "$value")
  done
  slug=${name//[^A-Za-z]/}
  "$lv2apply" -i "$work/in.wav" -o "$work/lv2-$slug.wav" "${args[@]}" urn:lantern-audio:quillet-eq ||
    fail "lv2apply with $name"
  "$quillet" render "$work/in.wav" "$work/vst-$slug.wav" --block 1 --quiet --program "$name" --set "Output=$output" ||
    fail "quillet render with $name"
  "$interop" same "$work/lv2-$slug.wav" "$work/vst-$slug.wav" || fail "$name: lv2apply's render differs from quillet's"
done <<<"$presets"
echo "lv2apply: six programs, the same bits as quillet"
