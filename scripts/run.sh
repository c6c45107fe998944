#!/usr/bin/env bash
# Installs what is missing, builds, and opens the magazine in a window. Without a display it
# runs the headless demo tour instead and prints where its screenshots are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${KROL_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
KROL_BUILD_DIR=$dir "$root/scripts/build.sh"
krol=$dir/apps/krol/krol
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  status=0
  "$krol" "$@" || status=$?
  # 123: a display is named but the window cannot open on it (a stale session, say).
  [ "$status" -eq 123 ] || exit "$status"
fi
out=${KROL_DEMO_DIR:-$root/out/demo}
mkdir -p "$out"
echo "No display found: running the headless demo tour."
exec "$krol" --demo-tour "$out" "$@"
