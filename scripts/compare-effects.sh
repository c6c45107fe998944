#!/usr/bin/env bash
# Renders each one-effect test module (tests/player/effect_scores) with krolplay and with a
# general-purpose module player (openmpt123, run as a black box), and scores each pair with
# compare_audio.py. Usage: scripts/compare-effects.sh [BUILD_DIR] [OUT_DIR] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$(mktemp -d)}
seconds=${3:-4}
compare=${COMPARE_AUDIO:-/work/shared/tools/compare_audio.py}
command -v openmpt123 >/dev/null || { echo "openmpt123 is not installed" >&2; exit 1; }
mkdir -p "$out"
for score in "$root"/tests/player/effect_scores/*.score; do
  name=$(basename "$score" .score)
  "$build/tools/modwriter/modwriter" "$score" "$out/$name.mod"
  "$build/apps/krolplay/krolplay" "$out/$name.mod" --seconds "$seconds" --rate 44100 \
    --render "$out/$name.ours.wav" >/dev/null
  openmpt123 --quiet --render --samplerate 44100 --end-time "$seconds" --output-type wav \
    "$out/$name.mod" >/dev/null 2>&1
  mv "$out/$name.mod.wav" "$out/$name.peer.wav"
  printf '%-16s ' "$name"
  /usr/bin/python3 "$compare" "$out/$name.peer.wav" "$out/$name.ours.wav" --seconds "$seconds" |
    /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); print(" ".join(f"{k}={d[k]}" for k in ("lag_ms","envelope_corr","envelope_corr_db","chroma_cos","level_diff_db")))'
done
echo "renders in $out"
