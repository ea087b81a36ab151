#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over every C++ file: those of a clang build of
# everything (the fuzz targets too), then the page's own, which only emscripten builds, parsed
# for its target. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/lint -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVAN_FUZZ=ON >/dev/null
# The one header a build writes, for the files that print the version.
cmake --build build/lint --target korvan_version_header >/dev/null
# Only the findings are shown: not each file's command, nor the count of the warnings that the
# checks' filters suppressed (the system headers').
colour=$'\e\[[0-9;]*m'
tidy() {
  run-clang-tidy -j "${JOBS:-$(nproc)}" -quiet "$@" 2>&1 |
    { grep -v -E "^($colour)*(clang-tidy-[0-9]+ |[0-9]+ warnings?( and [0-9]+ errors?)? generated\.)" || true; }
}
tidy -p build/lint "^$PWD/(?!build/)"
# The page: its compile commands are em++'s, so the target, system headers and definitions that
# em++ adds are given to clang-tidy (all but its options for the code generator).
if ! emcmake cmake -S . -B build/lint-web -G Ninja -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF \
  -DKORVAN_WINDOW=OFF -DKORVAN_TERMINAL=OFF >build/lint/web-configure.log 2>&1; then
  cat build/lint/web-configure.log
  exit 1
fi
read -r -a cflags <<<"$(em++ --cflags)"
web=()
for ((i = 0; i < ${#cflags[@]}; i++)); do
  if [ "${cflags[i]}" = -mllvm ]; then
    i=$((i + 1))
  else
    web+=("-extra-arg-before=${cflags[i]}")
  fi
done
tidy -p build/lint-web "${web[@]}" "^$PWD/host/web/"
