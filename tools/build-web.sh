#!/usr/bin/env bash
# Builds the web page with emscripten into build/web (index.html, page.js, style.css and
# korvan.js, which holds the program and the demo folder); any static file server, or the
# file itself, serves it.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debian's emscripten runs its optimizer with Node modules from the system's folder.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=build/web-cmake
if [ ! -f "$work/build.ninja" ]; then
  emcmake cmake -S . -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVAN_TESTS=OFF \
    -DKORVAN_BENCH=OFF -DKORVAN_WINDOW=OFF -DKORVAN_TERMINAL=OFF >/dev/null
fi
cmake --build "$work" -j "${JOBS:-$(nproc)}"
mkdir -p build/web
for file in index.html page.js style.css korvan.js; do
  cp "$work/host/web/$file" build/web/
done
