#!/usr/bin/env bash
# The LV2 edition in jalv (Debian's console jalv) on a JACK server of its own
# (jackd's dummy driver, synchronous mode), fed a sine by jack_simple_client:
#  - P: a factory preset loaded and ports set at jalv's prompt (an HP value
#    between two positions among them);
#  - S: a state saved with lilv as jalv and Ardour save it (ports set after
#    the last run and saved before the next), loaded with `jalv -l`, and a port
#    set on the command line between the restore and the first run.
# Beside each runs a reference instance started with the values the ports
# must hold (R1, R2). jack_rec records all four in the same periods; once the
# changes have settled each instance must sound as its reference within 1e-5,
# and the two pairs must sound different from each other.
#
# usage: jalv_host.sh BUNDLE LILV_SAVE_STATE INTEROP_AUDIO WORKDIR
# Exit 0 passed, 1 failed, 77 skipped (jalv or JACK's tools are not installed).
set -uo pipefail
bundle=$1 save_state=$2 interop=$3 work=$4
uri=urn:lantern-audio:quillet-eq

for tool in jalv jackd jack_wait jack_connect jack_lsp jack_rec jack_simple_client; do
  command -v "$tool" >/dev/null || { echo "$tool not installed (jalv, jackd2): skipped"; exit 77; }
done
fail() {
  echo "FAILED: $*"
  for log in "$work"/*.log; do echo "--- $log"; tail -n 20 "$log"; done
  exit 1
}

rm -rf "$work" && mkdir -p "$work/lv2"
cp -r "$bundle" "$work/lv2/quillet-eq.lv2"
export LV2_PATH=$work/lv2
# A server of this test's own, and no client that starts one by itself. One
# fixed name: JACK's registry holds few servers, and a run that was killed
# leaves its entry behind, which only a server of the same name takes back.
export JACK_DEFAULT_SERVER=quillet-jalv-test JACK_NO_START_SERVER=1
pids=()
cleanup() {
  # Clients first, the server last, so that it leaves the registry cleanly.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
}
trap cleanup EXIT

jackd -n "$JACK_DEFAULT_SERVER" -S -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
timeout 20 jack_wait -w >/dev/null 2>&1 || fail "jackd did not start"
jack_simple_client >"$work/simple.log" 2>&1 &
pids+=($!)

# start_jalv NAME ARG...: jalv as JACK client NAME, its prompt read from a FIFO
# kept open on descriptor fd_NAME.
start_jalv() {
  local name=$1 fd
  shift
  mkfifo "$work/$name.in"
  jalv -x -n "$name" "$@" "$uri" <"$work/$name.in" >"$work/$name.log" 2>&1 &
  pids+=($!)
  exec {fd}>"$work/$name.in"
  printf -v "fd_$name" '%s' "$fd"
}
# wait_port PORT: until the JACK port exists (a client is up), at most 10 s.
wait_port() {
  local attempt
  for attempt in $(seq 100); do
    jack_lsp 2>/dev/null | grep -qx "$1" && return 0
    sleep 0.1
  done
  return 1
}
say() {
  local fd_name=fd_$1
  shift
  echo "$*" >&"${!fd_name}"
}

# The preset's port values, from the bundle's presets.ttl, as -c arguments.
preset=${uri}:preset:3-snare-crack
preset_values=$(awk -v preset="<$preset>" '
  $1 ~ /^</ { current = $1 }
  current == preset && $1 == "lv2:symbol" { gsub(/[";]/, "", $2); symbol = $2 }
  current == preset && $1 == "pset:value" { printf "%s=%s\n", symbol, $2 }' "$bundle/presets.ttl")
[ "$(echo "$preset_values" | wc -l)" = 18 ] || fail "no 18 port values for $preset in presets.ttl"
reference1=()
for value in $preset_values; do
  case $value in output=* | hp=*) ;; *) reference1+=(-c "$value") ;; esac
done

# The saved state: HP, Output and LM set after the last run, saved before the
# next (the order in which a host saving at any moment meets the plug-in).
"$save_state" "$work/state" run hp=2 output=-7.25 lofreq=5 logain=4.5 save >"$work/save.log" 2>&1 ||
  fail "lilv could not save the state"
grep -q 'quillet-eq:chunk' "$work/state/state.ttl" || fail "the saved state holds no chunk of the plug-in"

start_jalv P
start_jalv R1 "${reference1[@]}" -c output=-4 -c hp=3
start_jalv S -l "$work/state" -c logain=-3
start_jalv R2 -c hp=2 -c output=-7.25 -c lofreq=5 -c logain=-3
wait_port jack_simple_client:output2 || fail "jack_simple_client did not come up"
for name in P R1 S R2; do
  wait_port "$name:out_r" && jack_connect jack_simple_client:output1 "$name:in_l" &&
    jack_connect jack_simple_client:output2 "$name:in_r" || fail "jalv $name did not come up"
done

say P presets  # jalv reads the bundle's presets when listing them
say P "preset $preset"
say P "set output -4"
say P "set hp 3.4"
sleep 4  # the changes glide, crossfade and settle; then every pair runs steady
say P controls

jack_rec -f "$work/recording.wav" -d 2 -b 32 P:out_l P:out_r R1:out_l R1:out_r S:out_l S:out_r R2:out_l R2:out_r \
  >"$work/rec.log" 2>&1 || fail "jack_rec"
echo "=== each instance against its reference"
"$interop" pairs "$work/recording.wav" 48000 1e-5 0:2 1:3 4:6 5:7 ||
  fail "jalv's instances do not sound as the values their ports show"
echo "=== the two pairs against each other (the comparison can tell settings apart)"
if "$interop" pairs "$work/recording.wav" 0 1e-2 0:4 1:5; then fail "the two settings sound alike"; fi
echo "jalv: passed"
