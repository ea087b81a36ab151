#!/usr/bin/env bash
# Builds the web page and runs its tests in headless Chromium (Debian's chromium package,
# driven through puppeteer-core, which never downloads a browser of its own).
set -euo pipefail
cd "$(dirname "$0")/../../.."
tools/build-web.sh
# The functions that wait, as the build lists them for asyncify, against the module's call graph
# and asyncify's own advice.
# Debian's emscripten runs its optimizer with Node modules from the system's folder, as in
# tools/build-web.sh.
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} cmake --build build/web-cmake --target korvan-web-asyncify-check
# The test packages live in the build folder, not beside the sources.
modules=build/web-node
if ! cmp -s tests/host/web/package-lock.json "$modules/package-lock.json"; then
  mkdir -p "$modules"
  cp tests/host/web/package.json tests/host/web/package-lock.json "$modules/"
  PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefix "$modules" --no-audit --no-fund --loglevel=error
fi
node --test tests/host/web/web.test.mjs tests/host/web/cursor.test.mjs tests/host/web/studio.test.mjs
