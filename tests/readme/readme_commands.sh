#!/usr/bin/env bash
# The README's commands, run as written against this build, so that the README
# cannot drift from what works.
#
# Every fenced shell block of the README carries a marker on the line before
# it: <!-- readme-test: run --> (run here) or <!-- readme-test: skip (why) -->
# (run elsewhere: the set-up commands themselves, cpack in its own test). A
# block without a marker fails the test, so a new command is never left
# untried.
#
# The blocks run in order in one shell, in a fresh folder that holds
# build/native (a link to this build) as a clone does, with HOME in that folder,
# without root and without network: `sudo` runs its command as the user, with
# DESTDIR pointing cmake --install into the folder; the installed quillet comes
# first on PATH, and lilv reads bundles from ~/.lv2 alone (not from a system
# install of an older build).
#
# usage: readme_commands.sh README BUILD_DIR WORKDIR
# Exit 0 passed, 1 failed, 77 skipped (lv2apply not installed: Debian's lilv-utils).
set -uo pipefail
readme=$1 build=$2 work=$3
fail() { echo "FAILED: $*"; exit 1; }

command -v lv2apply >/dev/null || { echo "lv2apply not installed (lilv-utils): skipped"; exit 77; }

rm -rf "$work" && mkdir -p "$work/clone/build" "$work/home" "$work/root"
ln -s "$build" "$work/clone/build/native"

# The marked blocks, as one script; the markers checked on the way.
script=$work/readme-blocks.sh
awk -v out="$script" '
  /^<!-- readme-test: run -->$/ { marker = "run"; next }
  /^<!-- readme-test: skip \(.+\) -->$/ { marker = "skip"; next }
  /^```(sh|bash|shell)$/ {
    if (marker == "") { printf "README line %d: a shell block without a readme-test marker\n", NR; bad = 1 }
    inblock = 1; run = (marker == "run"); marker = ""
    if (run) { blocks++; printf "# README block %d (line %d)\n", blocks, NR > out }
    next
  }
  /^```/ && inblock { inblock = 0; next }
  inblock && run { print > out; next }
  /^```/ { marker = ""; next }
  !/^[[:space:]]*$/ { marker = "" }
  END { if (blocks == 0) { print "no README block marked to run"; bad = 1 } exit bad }' "$readme" ||
  fail "the README's shell blocks"

cd "$work/clone"
export HOME=$work/home DESTDIR=$work/root
export PATH=$DESTDIR/usr/bin:$PATH
export LV2_PATH=$HOME/.lv2
# A test host's own variables must not point quillet at another plug-in.
unset LXVST_PATH VST_PATH
sudo() { "$@"; }
export -f sudo

bash -x -eo pipefail "$script" >"$work/readme.log" 2>&1
rc=$?
grep '^+' "$work/readme.log"
[ "$rc" = 0 ] || { cat "$work/readme.log"; fail "a README command failed (exit $rc)"; }

# What the commands said they would install (as cmake --install reported it),
# and that the uninstall commands at the end removed every one of them.
for file in "$DESTDIR/usr/lib/vst/quillet-eq.so" "$DESTDIR/usr/local/lib/vst/quillet-eq.so" \
            "$DESTDIR/usr/lib/lv2/quillet-eq.lv2/quillet-eq.so" "$DESTDIR/usr/lib/lv2/quillet-eq.lv2/manifest.ttl" \
            "$DESTDIR/usr/bin/quillet" "$DESTDIR/usr/local/bin/quillet" \
            "$DESTDIR/usr/share/man/man1/quillet.1.gz" "$DESTDIR/usr/share/doc/quillet-eq/copyright"; do
  grep -q "Installing: $file\$" "$work/readme.log" || fail "the README's commands did not install $file"
done
for file in "$DESTDIR/usr/lib/vst/quillet-eq.so" "$DESTDIR/usr/local/lib/vst/quillet-eq.so" \
            "$DESTDIR/usr/lib/lv2/quillet-eq.lv2" "$DESTDIR/usr/bin/quillet" "$DESTDIR/usr/local/bin/quillet" \
            "$DESTDIR/usr/share/doc/quillet-eq" "$HOME/.vst/quillet-eq.so" "$HOME/.lv2/quillet-eq.lv2" \
            "$HOME/.local/bin/quillet"; do
  [ ! -e "$file" ] || fail "the README's uninstall commands left $file"
done
# What the commands made with the plug-in.
for file in drums-lv2.wav bright.wav sweep.wav phone.flac tel.png demo/programs.png; do
  [ -s "$file" ] || fail "the README's commands did not make $file"
done
# The installed quillet loaded the installed plug-in, not the build's.
grep -q "$DESTDIR/usr/lib/vst/quillet-eq.so" "$work/readme.log" ||
  fail "quillet info does not name the installed plug-in $DESTDIR/usr/lib/vst/quillet-eq.so"
cmp -s drums.wav drums-lv2.wav && fail "lv2apply's render equals its input: the EQ did not act"
echo "README: every marked command ran"
