#!/usr/bin/env bash
# Checks that run beside ctest: the program built by the second compiler, the installed
# program and the Debian package (from the dev build), the web page in headless Chromium, and
# the fuzz targets from their seed corpora, sharing one time budget of FUZZ_SECONDS (default
# 60) in all, split evenly between them.
set -euo pipefail
cd "$(dirname "$0")/.."
# The dev build is GCC's with the sanitizers given by KORVAN_SANITIZE; the program alone is
# built by clang with them given in CMAKE_CXX_FLAGS, so the warning flags hold under both
# compilers and either way of asking for the sanitizers.
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined" \
  -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF >/dev/null
cmake --build build/clang -j "${JOBS:-$(nproc)}"
tests/install/run.sh build/dev
tests/host/web/run.sh
if [ -d fuzz/corpus ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVAN_FUZZ=ON -DKORVAN_TESTS=OFF -DKORVAN_BENCH=OFF \
    -DKORVAN_WINDOW=OFF -DKORVAN_TERMINAL=OFF >/dev/null
  targets=(fuzz/*.cpp)
  budget=${FUZZ_SECONDS:-60}
  each=$((budget / ${#targets[@]}))
  [ "$each" -ge 1 ] || each=1
  for src in "${targets[@]}"; do
    name=$(basename "$src" .cpp)
    cmake --build build/fuzz --target "$name" -j "$(nproc)"
  done
  for src in "${targets[@]}"; do
    name=$(basename "$src" .cpp)
    mkdir -p "build/fuzz/$name-work"
    seeds="fuzz/corpus/$name"
    echo "fuzzing $name for $each s"
    build/fuzz/fuzz/"$name" -max_total_time="$each" -print_final_stats=1 \
      "build/fuzz/$name-work" "$seeds"
  done
fi
