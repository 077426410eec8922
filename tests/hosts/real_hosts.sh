#!/usr/bin/env bash
# The native plug-in in real Linux hosts from Debian's archive:
#  - qtractor's headless scanner (qtractor_plugin_scan) must report it rightly;
#  - Ardour 7, headless: its VST scanner indexes the plug-in, a Lua session
#    puts it on a stereo track with a factory program (an Ardour preset), a
#    moved Output, and HP Filter and HM Freq moved to a middle position with
#    the controls Ardour builds (every choice parameter's must span 0..1 in
#    steps of one position), a recorded take is replaced by quillet's demonstration
#    signal, ardour7-export renders the session; the export must equal
#    quillet's render of the same input within 1e-6; a new process reopens the
#    session and must find the plug-in's state (saved as its chunk).
#
# usage: real_hosts.sh PLUGIN QUILLET INTEROP_AUDIO WORKDIR
# Exit 0 passed, 1 failed, 77 skipped (the hosts are not installed).
set -uo pipefail
plugin=$1 quillet=$2 interop=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)

qtractor_scan=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | head -n 1)
if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null || [ -z "$qtractor_scan" ]; then
  echo "real hosts not installed (ardour, qtractor): skipped"
  exit 77
fi

fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work/vst" "$work/home"
cp "$plugin" "$work/vst/quillet-eq.so"
# Ardour takes its scan cache as stale unless it is strictly newer than the
# plug-in file, to the second: a plug-in copied in the second of the scan is
# never found. Date the copy back.
touch -d '-1 minute' "$work/vst/quillet-eq.so"
# Hosts keep caches and settings under the user's folders: use our own.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
export LXVST_PATH=$work/vst VST_PATH=$work/vst

echo "=== qtractor_plugin_scan"
line=$(echo "VST2:$work/vst/quillet-eq.so" | timeout 60 "$qtractor_scan")
echo "$line"
# type|name|audio in:out|MIDI in:out|controls in:out|flags|file|index|unique id
IFS='|' read -r type name audio midi controls flags file index uid <<<"$line"
[ "$type" = VST ] && [ "$name" = "Model Quillet EQ" ] && [ "$audio" = 2:2 ] && [ "$midi" = 0:0 ] &&
  [ "$controls" = 21:0 ] && [ "$index" = 0 ] && [ "$uid" = 0x516c5678 ] ||
  fail "qtractor reads the plug-in as: $line"
case ",$flags," in *,GUI,*) fail "qtractor sees an editor: $flags" ;; esac

echo "=== ardour-vst-scanner"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst-scanner -f -v "$work/vst/quillet-eq.so" ||
  fail "Ardour's scanner refused the plug-in"

program="Telephone"
output=0.375  # normalised Output: -3 dB
# Positions reached with Ardour's own controls, and the same positions by name.
positions=(2=3 7=7)
settings=(--set "Output=@$output" --set "HP Filter=82 Hz" --set "HM Freq=4.7 kHz")
session=$work/session
ok=0
for attempt in 1 2 3; do
  echo "=== Ardour session (attempt $attempt)"
  rm -rf "$session"
  if timeout 300 ardour7-lua "$here/ardour/create_session.lua" "$session" quillet "$program" "$output" 5 \
    "${positions[@]}" >"$work/created.txt" 2>&1; then
    ok=1
    break
  fi
  cat "$work/created.txt"
done
[ $ok = 1 ] || fail "the Lua session could not be made"
grep -E '^(program|control|position)' "$work/created.txt"
# Every choice parameter: a control over 0..1 in steps of one position.
awk '
  BEGIN { n[2] = 6; n[3] = 6; n[4] = 6; n[6] = 2; n[7] = 11; n[10] = 11; n[13] = 6; n[15] = 2 }
  $1 == "control" && ($2 in n) {
    seen++
    if ($3 != 0 || $4 != 1) { print "parameter " $2 ": Ardour range " $3 ".." $4; bad = 1 }
    # Ardour ignores a step as large as the whole range (two positions).
    if (n[$2] > 2 && ($5 - 1 / (n[$2] - 1) > 1e-6 || 1 / (n[$2] - 1) - $5 > 1e-6)) { print "parameter " $2 ": Ardour step " $5; bad = 1 }
  }
  END { exit bad || seen != 8 }' "$work/created.txt" || fail "Ardour builds the choice controls wrongly"
grep -q '<chunk' "$session/quillet.ardour" || fail "Ardour saved no chunk of the plug-in"

# The take lies under the folder named after the session folder, not the session.
takes=("$session"/interchange/*/audiofiles/*%L.wav)
take_left=${takes[0]}
take_right=${take_left/\%L.wav/%R.wav}
"$quillet" signal "$work/signal.wav" --seconds 3 --rate 48000 || fail "quillet signal"
# Exports begin with a fade-in of a few thousand frames: the signal starts after 0.25 s.
"$interop" take "$work/signal.wav" 12000 "$take_left" "$take_right" "$work/input.wav" || fail "replacing the take"

echo "=== quillet render of the same input"
"$quillet" render "$work/input.wav" "$work/quillet.wav" --program "$program" "${settings[@]}" ||
  fail "quillet render"

# ardour7-export sometimes aborts while writing, leaving a file with a header
# and few or no frames: such an export is tried again, not taken as a result.
ok=0
for attempt in 1 2 3; do
  echo "=== ardour7-export (attempt $attempt)"
  rm -f "$work/ardour.wav"
  timeout 90 ardour7-export -b float -o "$work/ardour.wav" "$session" quillet
  rc=$?
  [ -s "$work/ardour.wav" ] || continue
  [ $rc = 0 ] || echo "(ardour7-export ended with $rc after writing the file)"
  echo "=== Ardour's export against quillet's render"
  if "$interop" compare "$work/ardour.wav" "$work/quillet.wav" 6000; then
    ok=1
    break
  fi
done
[ $ok = 1 ] || fail "Ardour's export differs from quillet's render (or was cut short three times)"

echo "=== the session reopened in a new process"
ok=0
for attempt in 1 2 3; do
  if timeout 300 ardour7-lua "$here/ardour/check_session.lua" "$session" quillet >"$work/reopened.txt" 2>&1; then
    ok=1
    break
  fi
done
[ $ok = 1 ] || { cat "$work/reopened.txt"; fail "the session could not be reopened"; }
"$quillet" info --program "$program" "${settings[@]}" >"$work/expected.txt" || fail "quillet info"
# Expected normalised values from quillet's table; the meters move by themselves.
awk '
  FNR == NR { if ($1 ~ /^[0-9]+$/ && NF >= 4 && $0 !~ /DSP|VU/) { for (i = 2; i <= NF; ++i) if ($i ~ /^[0-9]\.[0-9][0-9][0-9][0-9][0-9][0-9]$/) { want[$1] = $i; break } } next }
  $1 == "param" { got[$2] = $3 }
  END {
    bad = 0; n = 0
    for (i in want) { n++; d = got[i] - want[i]; if (!(i in got) || d > 1e-6 || d < -1e-6) { print "parameter " i ": Ardour " got[i] ", expected " want[i]; bad = 1 } }
    print n " parameters came back" (bad ? " with differences" : " as saved")
    exit bad
  }' "$work/expected.txt" "$work/reopened.txt" || fail "the plug-in's state did not come back"
echo "real hosts: passed"
