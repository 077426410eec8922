#!/usr/bin/env bash
# The libraries users install, in a Debian 11 (bullseye, glibc 2.31) userland
# with its own hosts: Debian 11's lv2apply renders through the LV2 bundle
# (tests/lv2/lv2apply_same_bits.sh: every program), and Debian 11's Python
# through the VST 2 library (vst2_render.py: every program); each render must
# equal quillet's, run on this machine, bit for bit. The userland comes from
# scripts/bullseye.sh (made once, then cached): a chroot on x86_64; on ARM,
# Debian 11's programs run under qemu-user with -L pointing at it.
# Exits 77 (skipped) when debootstrap or the target's qemu is missing.
#
# usage: bullseye_renders.sh SOURCE_DIR TRIPLET BUNDLE VST2_LIBRARY QUILLET INTEROP_AUDIO [EMULATOR...]
# EMULATOR runs this build's own programs (quillet, interop_audio), if any.
set -uo pipefail
source_dir=$1 triplet=$2 bundle=$3 vst2=$4 quillet=$5 interop=$6
shift 6
emulator=("$@")
fail() { echo "FAILED: $*"; exit 1; }
skip() { echo "skipped: $*"; exit 77; }

case $triplet in
  x86_64-linux-gnu) qemu="" ;;
  aarch64-linux-gnu) qemu=qemu-aarch64 ;;
  arm-linux-gnueabihf) qemu=qemu-arm ;;
  *) fail "no Debian 11 userland for $triplet" ;;
esac
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
if [ -n "$qemu" ]; then command -v "$qemu" >/dev/null || skip "$qemu is not installed"; fi
[ -n "$qemu" ] || [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null || skip "chroot needs root"

root=$("$source_dir/scripts/bullseye.sh" userland "$triplet") || fail "no Debian 11 userland"

# The files the userland's programs read and write live inside it, so that a
# chroot sees them too (by the same path with the root taken off).
work=$(mktemp -d "$root/tmp/quillet-XXXXXX") || fail "no folder in $root/tmp"
trap 'rm -rf "$work"' EXIT
cp -rL "$bundle" "$work/quillet-eq.lv2"
cp "$vst2" "$work/quillet-eq.so"
cp "$source_dir/tests/portable/vst2_render.py" "$work/"
mkdir "$work/bin"
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo -n"; fi
# bin/debian11 PROGRAM ARGS... runs Debian 11's PROGRAM (a path in the userland).
if [ -z "$qemu" ]; then
  cat >"$work/bin/debian11" <<EOF
#!/usr/bin/env bash
root='$root'
exec $sudo_cmd chroot "\$root" /usr/bin/env -i PATH=/usr/bin:/bin LV2_PATH="\${LV2_PATH#\$root}" "\${@#\$root}"
EOF
else
  # Its libraries by their folders first: the loader's default search would
  # otherwise fall through -L to this machine's own (multiarch) libraries.
  cat >"$work/bin/debian11" <<EOF
#!/usr/bin/env bash
root='$root'
program=\$1; shift
exec $qemu -L "\$root" -E LD_LIBRARY_PATH=/lib/$triplet:/usr/lib/$triplet "\$root\$program" "\$@"
EOF
fi
# This machine's programs, under the build's emulator for a cross build.
for program in quillet interop_audio; do
  path=$quillet
  [ $program = interop_audio ] && path=$interop
  printf '#!/usr/bin/env bash\nexec %s %q "$@"\n' "${emulator[*]:-}" "$path" >"$work/bin/$program"
done
printf '#!/usr/bin/env bash\nexec %q /usr/bin/lv2apply "$@"\n' "$work/bin/debian11" >"$work/bin/lv2apply"
chmod +x "$work/bin/"*

# lilv lists the folders on LV2_PATH with readdir. A 32-bit guest under
# qemu-user gets this machine's 64-bit directory offsets from ext4, which its
# readdir refuses (EOVERFLOW; a real armhf kernel gives 32-bit processes 32-bit
# ones): there lilv's folder is on tmpfs, whose offsets are small.
lv2apply_work=$work/lv2apply
if [ "$triplet" = arm-linux-gnueabihf ]; then
  lv2apply_work=$(mktemp -d /dev/shm/quillet-XXXXXX) || fail "no folder in /dev/shm"
  trap 'rm -rf "$work" "$lv2apply_work"' EXIT
fi
echo "=== Debian 11's lv2apply, the LV2 bundle"
bash "$source_dir/tests/lv2/lv2apply_same_bits.sh" "$work/bin/lv2apply" "$work/quillet-eq.lv2" \
  "$work/bin/quillet" "$work/bin/interop_audio" "$lv2apply_work" || fail "lv2apply in Debian 11"

echo "=== Debian 11's Python, the VST 2 library"
block=512
"$work/bin/quillet" signal "$work/in.wav" --seconds 1 --rate 48000 || fail "quillet signal"
programs=$("$work/bin/debian11" /usr/bin/python3 "$work/vst2_render.py" "$work/quillet-eq.so" "$work/in.wav" \
             "$work/python" "$block") || fail "vst2_render.py in Debian 11"
[ -n "$programs" ] || fail "vst2_render.py rendered no program"
while read -r index name; do
  "$work/bin/quillet" render "$work/in.wav" "$work/quillet-$index.wav" --block "$block" --quiet \
    --program "$index" || fail "quillet render with program $index"
  "$work/bin/interop_audio" same "$work/python-$index.wav" "$work/quillet-$index.wav" ||
    fail "$name: Debian 11's render differs from quillet's"
done <<<"$programs"
echo "Debian 11: lv2apply and a Python VST 2 host, every program, the same bits as quillet"
