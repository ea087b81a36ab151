#!/usr/bin/env bash
# Measures the whole headless demo job (title to pilot file) pinned to one core: CPU time and
# page faults over 20 runs, each in a fresh copy of the demo folder, less the cost of starting
# /bin/true the same way; then the time spent in fsync (the durable writes, not counted).
# Usage: [RUNS=20] tools/measure-job.sh [KORVAN] [CORE]   (default build/release/host/korvan, core 3)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
korvan=$(realpath "${1:-$here/build/release/host/korvan}")
core=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/tools/make-demo.sh" "$work/demo" >/dev/null
mkdir -p "$work/d"
cat >"$work/demo.keys" <<'KEYS'
await Press any key
key Enter
await SELECT FILES
dclick 9 37
await C:\PICS
dclick 9 15
await graphics
key Left 2
key Enter
await Do you wish to convert?
type y
key Enter
await Treat black as transparent or opaque
type t
key Enter
await Enter name
type ACE
key Enter
KEYS
fresh="rm -rf $work/run/* && cp -r $work/demo/. $work/run/"
stat() { # prints "task-clock-ms page-faults"
  perf stat -x, -r "${RUNS:-20}" -e task-clock,page-faults --pre "$fresh" -- "$@" 2>&1 >/dev/null |
    awk -F, '/task-clock/ {t=$1} /page-faults/ {p=$1} END {printf "%.3f %d\n", t, p}'
}
cd "$work"
mkdir -p run
base=$(stat taskset -c "$core" /bin/true)
job=$(cd "$work/run" && stat taskset -c "$core" "$korvan" --headless --keys "$work/demo.keys" --mount D="$work/d")
eval "$fresh"
(cd "$work/run" && "$korvan" --headless --keys "$work/demo.keys" --mount D="$work/d") ||
  { echo "the job failed (exit $?)" >&2; exit 1; }
read -r bt bp <<<"$base"
read -r jt jp <<<"$job"
echo "taskset /bin/true: ${bt} ms, ${bp} page faults"
echo "whole job (raw):   ${jt} ms, ${jp} page faults"
awk -v a="$jt" -v b="$bt" -v c="$jp" -v d="$bp" \
  'BEGIN {printf "whole job, net:    %.3f ms, %d page faults\n", a - b, c - d}'
eval "$fresh"
cd "$work/run"
strace -f -T -e trace=fsync,fdatasync -o "$work/trace" taskset -c "$core" "$korvan" --headless \
  --keys "$work/demo.keys" --mount D="$work/d" >/dev/null
awk -F'<' '/fsync|fdatasync/ {n++; s += $NF} END {printf "fsync/fdatasync:   %d calls, %.3f ms wall (not counted above)\n", n, s * 1000}' "$work/trace"
