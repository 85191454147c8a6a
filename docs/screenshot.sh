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
for name in "Kick 1.wav" "Snare.WAV" "Hat open.aif" "Piano C3.fzv" "Bank 2.fzb" "All.fzf" \
            "Effects.fze" "Choir.txw" "Bass.a01" "Organ.w00" "notes.txt"; do
  head -c 1536 /dev/zero >"$work/FZ samples/$name"
done
export MORVADEL_REGISTRY_DIR="$work/registry"
printf '%s\n' 'morvadel-registry 1' '[Software\Pellacor\Morvadel\1.0]' \
  "DEFAULTDIR=$work/FZ samples" 'end' >"$work/registry/HKEY_LOCAL_MACHINE.reg"

"$build/tools/fzsim/fzsim" --name FZ-1 --ready-file "$work/ready" >/dev/null 2>&1 &
fzsim_pid=$!
for _ in $(seq 100); do [[ -s "$work/ready" ]] && break; sleep 0.05; done

xvfb-run -a -s "-screen 0 800x600x24" bash -c '
  "$1" & app=$!
  sleep 3
  import -window root -crop 643x475+78+62 "$2"
  kill $app' _ "$build/app/morvadel" "$here/screenshot.png"
