#!/usr/bin/env bash
# Takes docs/screenshot.png: the desktop program on a virtual X server, with a virtual
# FZ on a JACK MIDI port and a folder of sample files.
# Usage: docs/screenshot.sh BUILD_DIR   (run inside scripts/test-services run --)
set -euo pipefail
build=${1:?usage: docs/screenshot.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
# A plain folder name, since the directory list shows the whole path.
work="/tmp/FZ library"
[[ -e "$work" ]] && { echo "screenshot.sh: $work is in the way" >&2; exit 1; }
mkdir -m 700 "$work"
fzsim_pid=
trap '[[ -n "$fzsim_pid" ]] && kill "$fzsim_pid" 2>/dev/null; rm -rf "$work"' EXIT

mkdir -p "$work/FZ samples/Drums" "$work/FZ samples/Strings" "$work/registry"
# Real sounds, so that the file list shows their rate, channels and length.
samples="$work/FZ samples"
cli="$build/cli/morvadel-cli"
sox -q -n -r 44100 -c 1 -b 16 "$samples/Kick 1.wav" synth 0.35 sine 120:40 fade 0 0.35 0.3
sox -q -n -r 22050 -c 1 -b 16 "$samples/Snare.WAV" synth 0.25 noise fade 0 0.25 0.2
sox -q -n -r 48000 -c 2 -b 16 "$samples/Hat open.aif" synth 0.5 noise highpass 6000 fade 0 0.5 0.45
sox -q -n -r 36000 -c 1 -b 16 "$work/piano.wav" synth 1.2 pluck C3 fade 0 1.2 0.8
sox -q -n -r 22050 -c 1 -b 16 "$work/choir.wav" synth 2 sine 220 sine 277 fade 0.3 2 0.5
"$cli" convert "$work/piano.wav" "$samples/Piano C3.fzv" --voice-name "PIANO C3" >/dev/null
"$cli" convert "$work/choir.wav" "$samples/Choir.txw" >/dev/null
"$cli" bank "$samples/Bank 2.fzb" "$samples/Piano C3.fzv" "$work/choir.wav" --name "STRINGS 2" >/dev/null
for name in "All.fzf" "Effects.fze" "Bass.a01" "Organ.w00" "notes.txt"; do
  head -c 1536 /dev/zero >"$samples/$name"
done
export MORVADEL_REGISTRY_DIR="$work/registry"
printf '%s\n' 'morvadel-registry 1' '[Software\Pellacor\Morvadel\1.0]' \
  "DEFAULTDIR=$work/FZ samples" 'end' >"$work/registry/HKEY_LOCAL_MACHINE.reg"

"$build/tools/fzsim/fzsim" --name FZ-1 --ready-file "$work/ready" >/dev/null 2>&1 &
fzsim_pid=$!
for _ in $(seq 100); do [[ -s "$work/ready" ]] && break; sleep 0.05; done

# The window opens at its own size, centred; the picture is the window alone (no window
# manager, so the black root around it is trimmed).
xvfb-run -a -s "-screen 0 1100x720x24" bash -c '
  "$1" & app=$!
  sleep 3
  import -window root -trim +repage "$2"
  kill $app' _ "$build/app/morvadel" "$here/screenshot.png"
