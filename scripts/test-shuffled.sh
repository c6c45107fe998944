#!/usr/bin/env bash
# Runs every test executable of a build once more as one process with its tests in shuffled
# order, so state one test leaves behind cannot hide behind CTest's one process per test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${KROL_BUILD_DIR:-$root/build}
mapfile -t executables < <(find "$dir/tests" -maxdepth 3 -type f -executable -name '*_tests' | sort)
[ ${#executables[@]} -gt 0 ] || { echo "no test executables under $dir/tests" >&2; exit 1; }
failed=0
for t in "${executables[@]}"; do
  if KROL_BINARY_DIR="$dir" "$t" --gtest_shuffle --gtest_brief=1; then
    echo "shuffled: $(basename "$t") passed"
  else
    echo "shuffled: $(basename "$t") FAILED" >&2
    failed=1
  fi
done
exit $failed
