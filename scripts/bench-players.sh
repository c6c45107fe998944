#!/usr/bin/env bash
# Renders modules to WAV with krolplay, and with xmp and openmpt123 where they are installed, and
# prints one table: each player's speed as seconds of music per second of CPU (user + system of
# the whole process, the best of a few runs taken in turns) and krolplay's ratio to each of the
# others.
#
# The modules are the tunes in the run directory (whatever is there) and busy modules of 4, 8,
# 16 and 32 channels written for this by the module writer.
#
# usage: scripts/bench-players.sh [RATE...]        (default: 44100 48000)
# environment: KROL_BUILD_DIR (default build/), BENCH_RUNS (default 5), BENCH_MODULES (a
# space-separated list of module files to take instead of the default set), BENCH_BASELINE (another
# krolplay program, an earlier build, measured in the same run as column "baseline"), BENCH_CPU
# (the processor every render is pinned to, default the last one this shell may use; "none" leaves
# them unpinned)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KROL_BUILD_DIR:-$root/build}
runs=${BENCH_RUNS:-5}
rates=("$@")
[ ${#rates[@]} -eq 0 ] && rates=(44100 48000)

krolplay=$build/apps/krolplay/krolplay
modwriter=$build/tools/modwriter/modwriter
for tool in "$krolplay" "$modwriter"; do
  if [ ! -x "$tool" ]; then
    echo "bench-players: $tool is missing; build first (scripts/build.sh)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-players-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A busy score for `channels` channels: drums, bass, chords and leads on looped and one-shot
# samples, a note on most channels every other row, slides, vibrato, arpeggio and portamento,
# eight patterns (about a minute).
busy_score() {
  local channels=$1
  awk -v channels="$channels" 'BEGIN {
    srand(channels)
    print "title busy " channels
    print "channels " channels
    print "orders 0 1 2 3 4 5 6 7"
    print "sample 1 name=Kick wave=kick from=150 to=50 sweep=30 halflife=80 length=3200 volume=60"
    print "sample 2 name=Snare wave=noise at=C-5 colour=bright tone=200 body=30 halflife=50 length=3000 volume=40"
    print "sample 3 name=Bass wave=tone shape=saw cycle=256 harmonics=10 damp=70 halflife=220 sustain=40 at=A-5 length=8000 loop=yes volume=50"
    print "sample 4 name=Pad wave=tone shape=saw cycle=64 harmonics=6 notes=0,7,10 chorus=16 attack=80 at=A-4 length=9000 loop=yes volume=34"
    print "sample 5 name=Lead wave=tone shape=square harmonics=7 cycle=64 chorus=120 halflife=500 sustain=60 at=A-5 length=8000 loop=yes volume=40"
    print "sample 6 name=Blip wave=square length=32 volume=30 loop=yes"
    split("C-,C#,D-,D#,E-,F-,F#,G-,G#,A-,A#,B-", names, ",")
    split("000,037,401,A02,301,C20,047,A20,000,000,000,000", effects, ",")
    for (p = 0; p < 8; ++p) {
      print "pattern " p
      for (row = 0; row < 64; ++row) {
        line = row ":"
        for (c = 0; c < channels; ++c) {
          cell = "--- .. ..."
          role = c % 6
          if (role == 0 && row % 8 == 0) cell = "C-4 01 ..."
          else if (role == 1 && row % 8 == 4) cell = "C-4 02 ..."
          else if (row % 2 == 0 && rand() < 0.7) {
            octave = role == 2 ? 2 : (role == 3 ? 3 : 4)
            note = names[1 + int(rand() * 12)] octave
            effect = effects[1 + int(rand() * 12)]
            cell = note " 0" (3 + (role + p) % 4) " " effect
          }
          line = line (c ? " | " : " ") cell
        }
        print line
      }
    }
  }'
}

modules=()
if [ -n "${BENCH_MODULES:-}" ]; then
  read -r -a modules <<<"$BENCH_MODULES"
else
  for tune in "$build"/run/*.mod "$build"/run/*.s3m "$build"/run/*.xm; do
    [ -f "$tune" ] && modules+=("$tune")
  done
  for channels in 4 8 16 32; do
    busy_score "$channels" >"$work/busy$channels.score"
    "$modwriter" "$work/busy$channels.score" "$work/busy$channels.mod"
    # "8CHN" rather than the writer's "OCTA", which not every player reads.
    [ "$channels" = 8 ] && printf 8CHN | dd of="$work/busy8.mod" bs=1 seek=1080 conv=notrunc 2>/dev/null
    modules+=("$work/busy$channels.mod")
  done
fi

players=(krolplay)
[ -n "${BENCH_BASELINE:-}" ] && players+=(baseline)
command -v xmp >/dev/null && players+=(xmp)
command -v openmpt123 >/dev/null && players+=(openmpt123)

# Every render runs on one processor: on a shared machine a process that moves between cores, or
# meets other work on them, varies by more than the differences measured here.
pin=()
cpu=${BENCH_CPU:-}
if [ "$cpu" != none ] && command -v taskset >/dev/null; then
  if [ -z "$cpu" ]; then
    # The last processor of this shell's affinity list, e.g. "0-3,8-11" gives 11.
    cpu=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
  fi
  pin=(taskset -c "$cpu")
fi

# Renders `module` at `rate` with `player` into $work/out.wav.
render() {
  local player=$1 rate=$2 module=$3 out=$work/out.wav
  rm -f "$out"
  case $player in
    krolplay) "${pin[@]}" "$krolplay" --render "$out" --rate "$rate" "$module" ;;
    baseline) "${pin[@]}" "$BENCH_BASELINE" --render "$out" --rate "$rate" "$module" ;;
    xmp) "${pin[@]}" xmp --norc --nocmd -q -f "$rate" -o "$out" "$module" ;;
    openmpt123) "${pin[@]}" openmpt123 -q --batch --no-float --samplerate "$rate" --force -o "$out" "$module" ;;
  esac >/dev/null 2>&1
}

# Milliseconds of CPU (user + system) of one render, or "-" when the player failed.
cpu_ms() {
  local times
  times=$( { TIMEFORMAT='%3U %3S'; time render "$@"; } 2>&1) || { echo -; return; }
  awk -v t="$times" 'BEGIN { split(t, f, " "); print 1000 * (f[1] + f[2]) }'
}

# Seconds of sound in the last render, 0 when there is none.
sound_seconds() {
  python3 -c 'import sys, wave
try:
    w = wave.open(sys.argv[1]); print(w.getnframes() / w.getframerate())
except Exception:
    print(0.0)' "$work/out.wav"
}

printf '%-14s %6s %8s' module rate seconds
for p in "${players[@]}"; do printf ' %12s' "$p"; done
for p in "${players[@]:1}"; do printf ' %12s' "vs $p"; done
printf '\n'
for rate in "${rates[@]}"; do
  for module in "${modules[@]}"; do
    declare -A best=() seconds=()
    # The players take turns, so that they share whatever else the machine is doing; each
    # keeps its best run.
    for ((run = 0; run < runs; ++run)); do
      for p in "${players[@]}"; do
        [ "${best[$p]:-}" = - ] && continue
        ms=$(cpu_ms "$p" "$rate" "$module")
        s=$(sound_seconds)
        # A player that wrote no sound could not play the module.
        if [ "$ms" = - ] || [ "$s" = 0.0 ]; then
          best[$p]=-
          continue
        fi
        seconds[$p]=$s
        best[$p]=$(awk -v a="${best[$p]:-}" -v b="$ms" 'BEGIN { print (a == "" || b < a) ? b : a }')
      done
    done
    declare -A speed=()
    for p in "${players[@]}"; do
      if [ "${best[$p]}" = - ]; then
        speed[$p]=-
      else
        # A render under a millisecond counts as one.
        speed[$p]=$(awk -v s="${seconds[$p]}" -v c="${best[$p]}" \
          'BEGIN { if (c < 1) c = 1; printf "%.0f", s / (c / 1000) }')
      fi
    done
    printf '%-14s %6s %8.1f' "$(basename "$module")" "$rate" "${seconds[krolplay]:-0}"
    for p in "${players[@]}"; do printf ' %11sx' "${speed[$p]}"; done
    for p in "${players[@]:1}"; do
      if [ "${speed[krolplay]}" = - ] || [ "${speed[$p]}" = - ]; then
        printf ' %12s' -
      else
        printf ' %12s' "$(awk -v a="${speed[krolplay]}" -v b="${speed[$p]}" \
          'BEGIN { printf "%.2f", a / b }')"
      fi
    done
    printf '\n'
    unset best seconds speed
  done
done
