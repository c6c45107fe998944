#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run. Safe to run again:
# packages already present are left as they are.
#   --web           also the browser build's compiler (Debian's Emscripten)
#   --browser-test  also what the browser test drives (Chromium); npm packages come from
#                   tests/web/package-lock.json through scripts/test-web.sh
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libsndfile1-dev libpng-dev zlib1g-dev
  libcli11-dev libgtest-dev libgmock-dev libbenchmark-dev
  console-data
  xvfb xauth xdotool
  clang libclang-rt-dev
)
for option in "$@"; do
  case "$option" in
    --web) packages+=(emscripten nodejs) ;;
    --browser-test) packages+=(emscripten nodejs chromium) ;;
    *) echo "install-deps.sh: unknown option $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
