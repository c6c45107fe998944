#!/usr/bin/env bash
# Fuzzes one target for a while: builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ (or $KROL_FUZZ_BUILD_DIR), writes the seeds and
# runs the target for SECONDS with one worker per core ($KROL_FUZZ_WORKERS to choose). A
# crashing or hanging input is minimised and kept as tests/fuzz/cases/TARGET/KIND-HASH, which the
# ordinary test suite then runs; the script exits 1 when it found one.
#   scripts/fuzz.sh TARGET SECONDS        TARGET: mod s3m xm magazine script options
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# All of it in one function, which bash reads whole before it runs: editing this file while a
# long run goes on cannot change what that run does next.
main() {
  targets=(mod s3m xm magazine script options)
  usage() {
    echo "usage: scripts/fuzz.sh TARGET SECONDS   (TARGET: ${targets[*]})" >&2
    exit 2
  }
  [ $# -eq 2 ] || usage
  target=$1
  seconds=$2
  [[ " ${targets[*]} " == *" $target "* ]] || usage
  [[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage

  # Per target: the longest input and the time one input may take before it counts as a hang
  # (two seconds of music or a whole walk of the magazine, under the sanitizers).
  case $target in
    mod | s3m | xm) max_len=200000 timeout=60 ;;
    magazine) max_len=40000 timeout=120 ;;
    script) max_len=4096 timeout=10 ;;
    options) max_len=1024 timeout=10 ;;
  esac

  dir=${KROL_FUZZ_BUILD_DIR:-$root/build-fuzz}
  workers=${KROL_FUZZ_WORKERS:-$(nproc 2>/dev/null || echo 2)}
  "$root/scripts/install-deps.sh"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKROL_FUZZ=ON -DKROL_SANITIZE=address,undefined -DKROL_BUILD_BENCH=OFF -DKROL_WERROR=OFF \
    >/dev/null
  ninja -C "$dir" "fuzz_$target" krol_fuzz_seeds >/dev/null
  fuzzer=$dir/tests/fuzz/fuzz_$target

  work=$dir/fuzz
  seeds=$work/seeds-$target  # one directory per target, so two targets can run side by side
  corpus=$work/corpus/$target
  artifacts=$work/artifacts/$target
  rm -rf "$seeds" "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  "$dir/tests/fuzz/krol_fuzz_seeds" "$seeds" "$root"

  log=$work/$target.log
  echo "fuzzing $target for ${seconds}s with $workers workers (log: $log)"
  set +e
  "$fuzzer" -fork="$workers" -max_total_time="$seconds" -timeout="$timeout" -max_len="$max_len" \
    -dict="$root/tests/fuzz/dict/$target.dict" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" "$seeds/$target" >"$log" 2>&1
  status=$?
  set -e

  # The fork mode's last status line carries the executions in all workers.
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  execs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
  found=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \
    -o -name 'leak-*' \) | sort)
  if [ -z "$found" ] && [ "$status" -eq 0 ]; then
    echo "$target: ${execs:-0} executions in ${seconds}s, no finding"
    exit 0
  fi
  if [ -z "$found" ]; then
    tail -n 40 "$log" >&2
    echo "$target: the fuzzer stopped with status $status and left no input" >&2
    exit 1
  fi

  cases=$root/tests/fuzz/cases/$target
  mkdir -p "$cases"
  for input in $found; do
    kind=$(basename "$input" | cut -d- -f1)
    minimised=$artifacts/minimised-$(basename "$input")
    "$fuzzer" -minimize_crash=1 -runs=4000 -max_total_time=120 -timeout="$timeout" \
      -exact_artifact_path="$minimised" "$input" >>"$log" 2>&1 || true
    [ -s "$minimised" ] || cp "$input" "$minimised"
    kept=$cases/$kind-$(sha1sum "$minimised" | cut -c1-12)
    [ -e "$kept" ] && continue  # several workers hit the same fault
    cp "$minimised" "$kept"
    echo "$target: $kind after ${execs:-?} executions, kept as ${kept#"$root"/}" >&2
  done
  grep -E -m 5 'ERROR|fuzz check failed|SUMMARY' "$log" >&2 || true
  exit 1
}

main "$@"
