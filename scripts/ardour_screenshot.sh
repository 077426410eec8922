#!/usr/bin/env bash
# A picture of the LV2 edition's inline display in Ardour 7's mixer window:
# a session with the plug-in on two tracks, each on a factory program, opened
# in Ardour's window on a virtual X server (Xvfb) with the dummy audio
# back-end, the mixer shown and the window saved as a PNG. Not part of the
# test command: it takes about a minute and needs a display server of its own.
#
# usage: scripts/ardour_screenshot.sh [BUNDLE [OUTPUT]]
#   BUNDLE  the LV2 bundle (default build/native/quillet-eq.lv2)
#   OUTPUT  the picture (default docs/ardour-mixer.png)
# Installs Debian's ardour, xvfb, xdotool and imagemagick when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(realpath "${1:-$root/build/native/quillet-eq.lv2}")
output=$(realpath -m "${2:-$root/docs/ardour-mixer.png}")
programs=("Air & Weight" "Telephone")
[ -f "$bundle/quillet-eq.so" ] || { echo "no LV2 bundle at $bundle (build quillet-eq-lv2-bundle first)"; exit 1; }

missing=()
for p in ardour xvfb xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing ${missing[*]}"
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

work=$(mktemp -d)
xvfb_pid="" ardour_pid=""
finish() {
  if [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null; then
    sleep 2
    kill -9 "$ardour_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

# Ardour keeps its settings and caches under the user's folders: our own,
# so that nothing of the user's changes and no earlier run counts.
mkdir -p "$work/home/.config/ardour7" "$work/lv2"
export HOME=$work/home XDG_CACHE_HOME=$work/home/.cache XDG_CONFIG_HOME=$work/home/.config
cp -r "$bundle" "$work/lv2/quillet-eq.lv2"
export LV2_PATH=$work/lv2

echo "=== the session"
timeout 300 ardour7-lua "$root/scripts/ardour/mixer_session.lua" "$work/session" quillet "${programs[@]}"

# Not a first run (no welcome wizard), and the dummy back-end started at
# 48 kHz without the Audio/MIDI set-up dialog.
touch "$HOME/.config/ardour7/.a7"
cat >"$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
               sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0"
               lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence"
               lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML

echo "=== Xvfb and Ardour's window"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.2; done
export DISPLAY=:$(head -n 1 "$work/display")
ardour -n -a "$work/session/quillet.ardour" >"$work/ardour.log" 2>&1 &
ardour_pid=$!

# Ardour may first ask about the session's audio device (the Lua session was
# made on the same back-end by another process): each such question is
# answered with its default button until the session's window shows.
window=""
for _ in $(seq 90); do
  window=$(xdotool search --onlyvisible --name "^quillet - Ardour" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  if xdotool search --onlyvisible --name "^Ardour$" >/dev/null 2>&1; then xdotool key Return; fi
  sleep 2
done
[ -n "$window" ] || { tail -n 20 "$work/ardour.log"; echo "Ardour's window did not show"; exit 1; }
sleep 3

echo "=== the mixer"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --window "$window" alt+m
# The strips draw their inline displays once the plug-ins have run.
sleep 6
mkdir -p "$(dirname "$output")"
# The two strips down to their panners, enlarged twice pixel for pixel: the
# window is Ardour's default size on this screen, so they sit at the same place.
import -window "$window" -crop 232x226+274+88 +repage -filter point -resize 200% "$output"
echo "wrote $output"
