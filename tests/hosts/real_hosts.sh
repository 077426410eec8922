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
#  - the LV2 edition in Ardour 7, when BUNDLE is given: Ardour lists its six
#    presets, the session is made with a preset and a moved Output port, its
#    state must hold the plug-in's chunk, the export must equal quillet's
#    render of the VST 2 library, and the reopened session must show every
#    port value as saved.
#  - the VST 3 edition in Ardour 7, when VST3_BUNDLE is given: Ardour's VST 3
#    scanner lists it with its name, vendor and category, the session lists
#    its six programs as presets, Ardour's enable switch drives Power as the
#    bypass, takes every switch and choice through each
#    of its positions with Ardour's own controls before the program, Output
#    and the positions above are set, saves the plug-in's chunk, exports what
#    quillet renders, and reopens with every control's value as saved.
#
# usage: real_hosts.sh PLUGIN QUILLET INTEROP_AUDIO WORKDIR [BUNDLE [VST3_BUNDLE]]
# (an empty BUNDLE leaves the LV2 edition out)
# Exit 0 passed, 1 failed, 77 skipped (the hosts are not installed).
set -uo pipefail
plugin=$1 quillet=$2 interop=$3 work=$4 bundle=${5:-} vst3_bundle=${6:-}
here=$(cd "$(dirname "$0")" && pwd)

qtractor_scan=$(ls /usr/lib/*/qtractor/qtractor_plugin_scan 2>/dev/null | head -n 1)
if ! command -v ardour7-lua >/dev/null || ! command -v ardour7-export >/dev/null || [ -z "$qtractor_scan" ]; then
  echo "real hosts not installed (ardour, qtractor): skipped"
  exit 77
fi

fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$work" && mkdir -p "$work/vst" "$work/home" "$work/lv2"
cp "$plugin" "$work/vst/quillet-eq.so"
# Ardour takes its scan cache as stale unless it is strictly newer than the
# plug-in file, to the second: a plug-in copied in the second of the scan is
# never found. Date the copy back.
touch -d '-1 minute' "$work/vst/quillet-eq.so"
# Hosts keep caches and settings under the user's folders: use our own.
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
export LXVST_PATH=$work/vst VST_PATH=$work/vst
# Ardour finds LV2 bundles through lilv, on LV2_PATH: ours alone (or none).
[ -n "$bundle" ] && cp -r "$bundle" "$work/lv2/quillet-eq.lv2"
export LV2_PATH=$work/lv2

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

# make_session SESSION FORMAT OUTPUT [INDEX=POSITION ...]: the Lua session with
# the program, Output and any positions reached through Ardour's own controls,
# and its take replaced by quillet's signal (input in $work/input.wav).
make_session() {
  local session=$1 format=$2 output=$3 ok=0 attempt
  shift 3
  for attempt in 1 2 3; do
    echo "=== Ardour session, $format (attempt $attempt)"
    rm -rf "$session"
    # ardour7-lua takes a negative number among the script's arguments (an
    # Output in dB) for an option of its own unless options end at the script.
    if POSIXLY_CORRECT=1 timeout 300 ardour7-lua "$here/ardour/create_session.lua" "$session" quillet "$program" \
      "$output" 5 "$format" "$@" >"$session.log" 2>&1; then
      ok=1
      break
    fi
    cat "$session.log"
  done
  [ $ok = 1 ] || fail "the Lua session ($format) could not be made"
  grep -E '^(preset|program|recorded|control|position)' "$session.log"
  # The take lies under the folder named after the session folder, not the session.
  local takes=("$session"/interchange/*/audiofiles/*%L.wav)
  local take_left=${takes[0]}
  local take_right=${take_left/\%L.wav/%R.wav}
  [ -f "$work/signal.wav" ] || "$quillet" signal "$work/signal.wav" --seconds 3 --rate 48000 || fail "quillet signal"
  # Exports begin with a fade-in of a few thousand frames: the signal starts after 0.25 s.
  "$interop" take "$work/signal.wav" 12000 "$take_left" "$take_right" "$work/input.wav" || fail "replacing the take"
}

# export_and_compare SESSION EXPORT REFERENCE
export_and_compare() {
  local session=$1 exported=$2 reference=$3 ok=0 attempt rc
  # ardour7-export sometimes aborts while writing, leaving a file with a header
  # and few or no frames: such an export is tried again, not taken as a result.
  for attempt in 1 2 3; do
    echo "=== ardour7-export (attempt $attempt)"
    rm -f "$exported"
    timeout 90 ardour7-export -b float -o "$exported" "$session" quillet
    rc=$?
    [ -s "$exported" ] || continue
    [ $rc = 0 ] || echo "(ardour7-export ended with $rc after writing the file)"
    echo "=== Ardour's export against quillet's render"
    if "$interop" compare "$exported" "$reference" 6000; then
      ok=1
      break
    fi
  done
  [ $ok = 1 ] || fail "Ardour's export differs from quillet's render (or was cut short three times)"
}

# reopen SESSION REPORT
reopen() {
  local session=$1 report=$2 ok=0 attempt
  echo "=== the session reopened in a new process"
  for attempt in 1 2 3; do
    if timeout 300 ardour7-lua "$here/ardour/check_session.lua" "$session" quillet >"$report" 2>&1; then
      ok=1
      break
    fi
  done
  [ $ok = 1 ] || { cat "$report"; fail "the session could not be reopened"; }
}

output=0.375  # normalised Output: -3 dB
# Positions reached with Ardour's own controls, and the same positions by name.
positions=(2=3 7=7)
settings=(--set "Output=@$output" --set "HP Filter=82 Hz" --set "HM Freq=4.7 kHz")
session=$work/session
make_session "$session" LXVST "$output" "${positions[@]}"
# Every choice parameter: a control over 0..1 in steps of one position.
awk '
  BEGIN { n[2] = 6; n[3] = 6; n[4] = 6; n[6] = 2; n[7] = 11; n[10] = 11; n[13] = 6; n[15] = 2 }
  $1 == "control" && ($2 in n) {
    seen++
    if ($3 != 0 || $4 != 1) { print "parameter " $2 ": Ardour range " $3 ".." $4; bad = 1 }
    # Ardour ignores a step as large as the whole range (two positions).
    if (n[$2] > 2 && ($5 - 1 / (n[$2] - 1) > 1e-6 || 1 / (n[$2] - 1) - $5 > 1e-6)) { print "parameter " $2 ": Ardour step " $5; bad = 1 }
  }
  END { exit bad || seen != 8 }' "$session.log" || fail "Ardour builds the choice controls wrongly"
grep -q '<chunk' "$session/quillet.ardour" || fail "Ardour saved no chunk of the plug-in"

echo "=== quillet render of the same input"
"$quillet" render "$work/input.wav" "$work/quillet.wav" --program "$program" "${settings[@]}" ||
  fail "quillet render"
export_and_compare "$session" "$work/ardour.wav" "$work/quillet.wav"

reopen "$session" "$work/reopened.txt"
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

if [ -n "$bundle" ]; then
  echo "=== the LV2 edition"
  lv2_output=-3  # dB, on the Output port
  lv2_session=$work/lv2-session
  make_session "$lv2_session" LV2 "$lv2_output"
  presets=$(grep -c '^preset' "$lv2_session.log")
  [ "$presets" = 6 ] || fail "Ardour lists $presets presets of the LV2 edition, expected six"
  grep -rqs 'quillet-eq:chunk' "$lv2_session/plugins" || fail "Ardour saved no state of the LV2 edition"
  "$quillet" render "$work/input.wav" "$work/quillet-lv2.wav" --program "$program" --set "Output=$lv2_output" ||
    fail "quillet render"
  export_and_compare "$lv2_session" "$work/ardour-lv2.wav" "$work/quillet-lv2.wav"

  reopen "$lv2_session" "$work/lv2-reopened.txt"
  # Expected port values: the program's preset with Output moved, by port
  # index as the bundle describes them; the meters are outputs and move.
  awk -v program="$program" -v output="$lv2_output" '
    FILENAME ~ /quillet-eq.ttl$/ {
      if ($1 == "lv2:index") index_ = $2 + 0
      if ($1 == "lv2:symbol") { gsub(/[";]/, "", $2); param[$2] = index_ - 4 }
      next
    }
    FILENAME ~ /presets.ttl$/ {
      if ($1 == "rdfs:label") { line = $0; sub(/^[^"]*"/, "", line); sub(/"[^"]*$/, "", line); current = line }
      if (current != program) next
      if ($1 == "lv2:symbol") { gsub(/[";]/, "", $2); symbol = $2 }
      if ($1 == "pset:value") want[param[symbol]] = (symbol == "output" ? output : $2) + 0
      next
    }
    $1 == "param" { got[$2] = $3 }
    END {
      bad = 0; n = 0
      for (i in want) { n++; if (!(i in got) || got[i] != want[i]) { print "port of parameter " i ": Ardour " got[i] ", expected " want[i]; bad = 1 } }
      print n " port values came back" (bad ? " with differences" : " as saved")
      exit (bad || n != 18)
    }' "$bundle/quillet-eq.ttl" "$bundle/presets.ttl" "$work/lv2-reopened.txt" ||
    fail "the LV2 edition's values did not come back"
fi
if [ -n "$vst3_bundle" ]; then
  echo "=== the VST 3 edition"
  # Ardour looks for VST 3 bundles in ~/.vst3 among others; its scan cache is
  # named after the bundle's absolute path.
  mkdir -p "$HOME/.vst3"
  cp -r "$vst3_bundle" "$HOME/.vst3/quillet-eq.vst3"
  find "$HOME/.vst3" -exec touch -h -d '-1 minute' {} +
  echo "=== ardour-vst3-scanner"
  scan=$(LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -v \
    "$HOME/.vst3/quillet-eq.vst3" 2>&1) || { echo "$scan"; fail "Ardour's VST 3 scanner refused the plug-in"; }
  grep '<VST3Info' <<<"$scan"
  grep -q '<VST3Info [^>]*name="Model Quillet EQ" vendor="Lantern Audio" category="Fx|EQ"' <<<"$scan" ||
    fail "Ardour's VST 3 scanner reads the plug-in wrongly"

  vst3_output=-3  # dB, on Ardour's Output control
  vst3_session=$work/vst3-session
  make_session "$vst3_session" VST3 "$vst3_output" "${positions[@]}"
  presets=$(grep -c '^preset' "$vst3_session.log")
  [ "$presets" = 6 ] || fail "Ardour lists $presets presets of the VST 3 edition, expected six"
  # Every position read back as set: 46 positions of the choices with more
  # than two, two of each of the seven two-position controls.
  awk '$1 == "sweep" { n++; if ($3 + 0 != $4 + 0) { print "parameter " $2 " position " $3 ": Ardour reads " $4; bad = 1 } }
       END { exit bad || n != 60 }' "$vst3_session.log" ||
    fail "Ardour's controls do not reach every position of the VST 3 edition"
  # Power is the bypass: Ardour's enable switch off sets it to 1 (bypassed), on to 0.
  [ "$(awk '$1 == "bypass" { printf "%s=%s ", $2, $3 + 0 }' "$vst3_session.log")" = "false=1 true=0 " ] ||
    fail "Ardour's enable switch does not drive the VST 3 edition's bypass"
  grep -q '<chunk' "$vst3_session/quillet.ardour" || fail "Ardour saved no chunk of the VST 3 edition"
  "$quillet" render "$work/input.wav" "$work/quillet-vst3.wav" --program "$program" --set "Output=$vst3_output" \
    --set "HP Filter=82 Hz" --set "HM Freq=4.7 kHz" || fail "quillet render"
  export_and_compare "$vst3_session" "$work/ardour-vst3.wav" "$work/quillet-vst3.wav"

  reopen "$vst3_session" "$work/vst3-reopened.txt"
  awk '
    FNR == NR { if ($1 == "saved") want[$2] = $3; next }
    $1 == "param" { got[$2] = $3 }
    END {
      bad = 0; n = 0
      for (i in want) { n++; d = got[i] - want[i]; if (!(i in got) || d > 1e-6 || d < -1e-6) { print "parameter " i ": Ardour " got[i] ", saved " want[i]; bad = 1 } }
      print n " controls came back" (bad ? " with differences" : " as saved")
      exit (bad || n != 18)
    }' "$vst3_session.log" "$work/vst3-reopened.txt" || fail "the VST 3 edition's values did not come back"
fi
echo "real hosts: passed"
