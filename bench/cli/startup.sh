#!/usr/bin/env bash
# morvadel-cli's start-up for the commands on files (info, convert) beside SoX on the same
# small file: the shared libraries each process loads (LD_DEBUG=libs) and the wall time of
# the whole process (hyperfine, 100 runs after 10 warm-up runs).
# Usage: bench/cli/startup.sh PATH/TO/morvadel-cli
set -euo pipefail
cli=${1:?usage: $0 PATH/TO/morvadel-cli}
for tool in hyperfine sox; do
  command -v "$tool" >/dev/null || { echo "startup bench: needs $tool" >&2; exit 1; }
done
dir=$(mktemp -d "${TMPDIR:-/tmp}/morvadel-startup.XXXXXX")
trap 'rm -rf "$dir"' EXIT
sox -n -r 44100 -c 1 -b 16 "$dir/in.wav" synth 0.1 sine 440

libraries() {  # the shared objects a command line initialises, the program itself not counted
  LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true
}
echo "Shared libraries loaded:"
printf '  %-40s %s\n' "morvadel-cli info" "$(libraries "$cli" info "$dir/in.wav")"
printf '  %-40s %s\n' "morvadel-cli convert (WAV -> WAV)" "$(libraries "$cli" convert "$dir/in.wav" "$dir/out.wav")"
printf '  %-40s %s\n' "morvadel-cli ports (device helper)" "$(libraries "$cli" ports)"
printf '  %-40s %s\n' "sox --i" "$(libraries sox --i "$dir/in.wav")"
printf '  %-40s %s\n' "sox (WAV -> WAV)" "$(libraries sox "$dir/in.wav" "$dir/sox.wav")"
echo
hyperfine -N --warmup 10 --runs 100 --style basic \
  -n "morvadel-cli info" "$cli info $dir/in.wav" \
  -n "morvadel-cli convert" "$cli convert $dir/in.wav $dir/out.wav" \
  -n "sox --i" "sox --i $dir/in.wav" \
  -n "sox convert" "sox $dir/in.wav $dir/sox.wav"
