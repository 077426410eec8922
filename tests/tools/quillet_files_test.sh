#!/usr/bin/env bash
# quillet against files a user cares about: outputs that are the input (by
# name, through a symbolic link, as a hard link), outputs that exist (without
# and with --force), outputs that cannot be written, and a render interrupted
# with SIGINT. In every case the input and any earlier output keep every
# byte, and no partial file is left under an output's name or beside it.
#
# usage: quillet_files_test.sh QUILLET WORKDIR [EMULATOR...]
set -uo pipefail
quillet=$1 work=$2
shift 2
emulator=("$@")
failures=0

rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
run() { "${emulator[@]}" "$quillet" "$@"; }
digest() { sha256sum "$1" | cut -d' ' -f1; }

run signal in.wav --seconds 1 --quiet || { echo "FAILED: cannot make the input"; exit 1; }
run signal earlier.wav --seconds 0.5 --channels 1 --quiet || exit 1
in_digest=$(digest in.wav)
earlier_digest=$(digest earlier.wav)

# check NAME RC REGEX [FILE DIGEST]...: the last command's status and output,
# then that each FILE still has its DIGEST and that no temporary file is left.
check() {
  local name=$1 expected_rc=$2 regex=$3
  shift 3
  local problems=""
  [ "$rc" = "$expected_rc" ] || problems+=" exit status $rc, expected $expected_rc;"
  [[ "$output" =~ $regex ]] || problems+=" output does not match /$regex/;"
  while [ $# -ge 2 ]; do
    [ -f "$1" ] && [ "$(digest "$1")" = "$2" ] || problems+=" $1 changed;"
    shift 2
  done
  leftovers=$(find . -name '.*.quillet-*')
  [ -z "$leftovers" ] || problems+=" temporary files left: $leftovers;"
  if [ -n "$problems" ]; then
    echo "FAILED $name:$problems"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok     $name"
  fi
}
attempt() { output=$(run "$@" 2>&1); rc=$?; }

ln -sf in.wav link.wav
ln -f in.wav hard.wav
cp earlier.wav kept.wav
cp earlier.wav replaced.wav
cp earlier.wav tel.csv

#       case                        arguments                                               status message                          files that must keep their bytes
attempt render in.wav in.wav
check   "output is the input"                                                                2 "in.wav is the input in.wav"       in.wav "$in_digest"
attempt render in.wav ./in.wav --force
check   "same file by another name, --force"                                                 2 "is the input in.wav"              in.wav "$in_digest"
attempt render in.wav link.wav --force
check   "output is a link to the input"                                                      2 "link.wav is the input in.wav"     in.wav "$in_digest"
attempt render link.wav in.wav --force
check   "input through a link"                                                               2 "in.wav is the input link.wav"     in.wav "$in_digest"
attempt render in.wav hard.wav --force
check   "output is a hard link to the input"                                                 2 "hard.wav is the input in.wav"     in.wav "$in_digest"
attempt render in.wav kept.wav
check   "render over an existing file"                                                       2 "kept.wav exists; give --force"    in.wav "$in_digest" kept.wav "$earlier_digest"
attempt signal kept.wav
check   "signal over an existing file"                                                       2 "kept.wav exists; give --force"    kept.wav "$earlier_digest"
attempt response --program Telephone --csv tel.csv --png tel.png
check   "response over an existing file"                                                     2 "tel.csv exists; give --force"     tel.csv "$earlier_digest"
[ ! -e tel.png ] || { echo "FAILED response over an existing file: tel.png written"; failures=$((failures + 1)); }
mkdir -p demo && cp earlier.wav demo/flat.wav
attempt demo demo --seconds 0.5
check   "demo over an existing file"                                                         2 "demo/flat.wav exists; give --force" demo/flat.wav "$earlier_digest"
attempt render in.wav replaced.wav --force --quiet
check   "render with --force replaces the file"                                              0 ""                                 in.wav "$in_digest"
[ "$(digest replaced.wav)" != "$earlier_digest" ] || { echo "FAILED --force: replaced.wav not replaced"; failures=$((failures + 1)); }
attempt render in.wav no-such-folder/out.wav
check   "output in a missing folder"                                                         1 "cannot write no-such-folder/out.wav" in.wav "$in_digest"
attempt response --program Flat --csv fine.csv --png no-such-folder/x.png
check   "response with one unwritable output"                                                1 "cannot write no-such-folder/x.png"
[ ! -e fine.csv ] || { echo "FAILED unwritable PNG: the CSV was written anyway"; failures=$((failures + 1)); }

# A render stopped by SIGINT once it is under way (its temporary file exists):
# quillet ends by the signal, the earlier output and the input are untouched.
run signal long.wav --seconds 30 --quiet || exit 1
long_digest=$(digest long.wav)
# (Started directly, not through run(): the signal must reach quillet, not a subshell.)
"${emulator[@]}" "$quillet" render long.wav kept.wav --force --block 1 --quiet >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 6000); do
  [ -n "$(find . -name '.kept.wav.quillet-*')" ] && break
  sleep 0.01
done
kill -INT "$pid"
wait "$pid"
rc=$?
output="status $rc"
check   "render interrupted by SIGINT"                                                       130 "status 130"                     long.wav "$long_digest" kept.wav "$earlier_digest"

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
