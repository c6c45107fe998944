#!/usr/bin/env bash
# Configures and builds into build/ (or $KROL_BUILD_DIR) with warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${KROL_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${KROL_BUILD_TYPE:-RelWithDebInfo} \
  -DKROL_WERROR=ON "$@" >/dev/null
ninja -C "$dir"
