#!/usr/bin/env bash
# Builds the magazine for the browser into build-web/ (or $KROL_WEB_DIR): the page, its
# scripts, krol.js and krol.wasm, and the run directory's files, ready for any static file
# server (python3 -m http.server -d build-web). Installs Debian's Emscripten when missing and
# takes the generated assets and the run directory from the native build (built first).
# Extra arguments go to the browser build's cmake (e.g. -DKROL_WEB_TESTS=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${KROL_BUILD_DIR:-$root/build}
wasm=${KROL_WASM_BUILD_DIR:-$root/build-wasm}
out=${KROL_WEB_DIR:-$root/build-web}

"$root/scripts/install-deps.sh" --web
KROL_BUILD_DIR=$native "$root/scripts/build.sh"

# Emscripten's JS tools want Debian's node modules (acorn and others).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake -S "$root" -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=${KROL_BUILD_TYPE:-Release} \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/WebToolchain.cmake" -DKROL_WERROR=ON \
  -DKROL_NATIVE_BUILD_DIR="$native" "$@" >/dev/null
ninja -C "$wasm"

rm -rf "$out"
mkdir -p "$out/run"
cp "$root"/host/web/page/* "$out/"
cp "$wasm/apps/krolweb/krol.js" "$wasm/apps/krolweb/krol.wasm" "$out/"
cp "$root/NOTICE" "$out/NOTICE.txt"
cp "$root/LICENSE" "$out/LICENSE.txt"
# The logo and whatever tunes the run directory holds go along, listed for the page (not the
# content file a stopped run may have left there).
names=()
shopt -s nocaseglob
for file in "$native/run"/*.rix "$native/run"/*.mod "$native/run"/*.s3m "$native/run"/*.xm; do
  [ -f "$file" ] || continue
  cp "$file" "$out/run/"
  names+=("\"$(basename "$file")\"")
done
(IFS=,; echo "[${names[*]}]") >"$out/run/files.json"
echo "Built $out: serve it with  python3 -m http.server -d $out --bind 127.0.0.1 8000"
