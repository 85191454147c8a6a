#!/bin/bash
# Two figures for many and large sound files, beside SoX and cp:
#  1. 200 one-second WAVs to FZ voices: one morvadel-cli convert of the folder (--to fzv,
#     every core) against one sox process per file in sequence (sox writing the raw
#     16-bit mono samples a voice holds, which is SoX's nearest equivalent).
#  2. a 500 MB 24-bit WAV to WAV: morvadel-cli convert against cp and sox, with the peak
#     memory (maximum resident set) of each.
# Usage: bench/audio/files-bench.sh path/to/morvadel-cli [work folder]
set -euo pipefail
cli=$(realpath "$1")
work=${2:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
now() { date +%s.%N; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

rm -rf many voices soxout && mkdir many voices soxout
for i in $(seq -w 1 200); do sox -n -r 44100 -b 16 -c 2 many/s$i.wav synth 1 sine $((200 + 10#$i)); done
t0=$(now); "$cli" convert many voices --to fzv; t1=$(now)
for f in many/*.wav; do sox "$f" -r 36000 -c 1 -b 16 -e signed "soxout/$(basename "$f" .wav).raw"; done; t2=$(now)
ours=$(echo "$t1 - $t0" | bc -l); theirs=$(echo "$t2 - $t1" | bc -l)
printf '200 x 1 s WAV -> FZ voice: morvadel-cli %.2f s, sox per file %.2f s, %.1fx faster\n' "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"

big=big24.wav
[ -f "$big" ] || sox -n -r 48000 -b 24 -c 2 "$big" synth 1736 sine 440   # about 500 MB
size=$(stat -c %s "$big")
rm -f out.wav copy.wav soxcopy.wav; sync
t0=$(now); "$cli" convert "$big" out.wav; t1=$(now); cp "$big" copy.wav; t2=$(now); sox "$big" soxcopy.wav; t3=$(now)
m_ours=$(peak "$cli" convert "$big" out.wav); m_cp=$(peak cp "$big" copy.wav); m_sox=$(peak sox "$big" soxcopy.wav)
ours=$(echo "$t1 - $t0" | bc -l); cpt=$(echo "$t2 - $t1" | bc -l); soxt=$(echo "$t3 - $t2" | bc -l)
printf '%d MB 24-bit WAV -> WAV: morvadel-cli %.2f s (%.2fx cp), cp %.2f s, sox %.2f s; peak RSS morvadel-cli %d kB, cp %d kB, sox %d kB\n' \
  $((size / 1000000)) "$ours" "$(echo "$ours / $cpt" | bc -l)" "$cpt" "$soxt" "$m_ours" "$m_cp" "$m_sox"
cmp -n "$size" <(tail -c +81 "$big") <(tail -c +45 out.wav) >/dev/null && echo "samples identical" || echo "SAMPLES DIFFER"
rm -f out.wav copy.wav soxcopy.wav
