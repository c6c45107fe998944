#!/usr/bin/env bash
# The browser build's tests: installs Debian's Emscripten and Chromium and the test driver
# (playwright-core from npm, no browser download), builds the page and the test suites for
# WebAssembly, runs the suites under node, then compares the WebAssembly build with the
# native one and tests the page in headless Chromium. Not part of scripts/test.sh, which stays
# fast; CI runs both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
wasm=${KROL_WASM_BUILD_DIR:-$root/build-wasm}
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/install-deps.sh" --browser-test
"$root/scripts/build-web.sh" -DKROL_WEB_TESTS=ON
ctest --test-dir "$wasm" --output-on-failure -j "$jobs"

cd "$root/tests/web"
npm ci --no-audit --no-fund --loglevel=error
node --test digest.test.mjs
# The page runs in real time in a real browser: a machine busy elsewhere can starve it. A
# failure is tried once more, so that only a fault that repeats fails the run.
if ! node --test page.test.mjs; then
  echo "test-web.sh: the browser test failed; trying it once more"
  node --test page.test.mjs
fi
