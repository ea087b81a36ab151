#!/usr/bin/env bash
# Builds the web page with emscripten into build/web, in two forms:
#   build/web/site/      index.html, page.js, style.css, korvan.js (the program's glue and the
#                        demo folder) and korvan.wasm, for a static web server: the browser
#                        compiles the module while it downloads;
#   build/web/korvan.html  the same page in one file, to open from the disk or send on.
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
site=build/web/site
rm -rf "$site"
mkdir -p "$site"
# The page's files: what the build writes beside the program, its modules included.
for file in "$work"/host/web/*.html "$work"/host/web/*.js "$work"/host/web/*.css \
  "$work"/host/web/*.wasm; do
  cp "$file" "$site/"
done
# The page's own scripts and its style sheet minified (the scripts emscripten wrote for the
# modules, named as their modules, are minified already): a smaller download.
command -v esbuild >/dev/null || { echo "build-web: esbuild is needed (tools/install-deps.sh web)" >&2; exit 1; }
for file in "$site"/*.js "$site"/*.css; do
  [ -e "${file%.*}.wasm" ] && continue
  esbuild --minify --log-level=warning "$file" --outfile="$file.min"
  mv "$file.min" "$file"
done
python3 tools/make-single-page.py "$site" build/web/korvan.html
# The four files an earlier build left in build/web itself.
rm -f build/web/index.html build/web/page.js build/web/style.css build/web/korvan.js
