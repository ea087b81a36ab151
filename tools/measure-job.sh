#!/usr/bin/env bash
# Measures the whole headless demo job (title to pilot file) pinned to one core: CPU time and
# page faults, medians of 20 runs, each in a fresh copy of the demo folder, less the cost of starting
# /bin/true the same way; then the time the durable writes (fsync) take on the disk, apart.
# Usage: [RUNS=20] tools/measure-job.sh [KORVAN] [CORE]   (default build/release/host/korvan, core 3)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
korvan=$(realpath "${1:-$here/build/release/host/korvan}")
core=${2:-3}
# The timed runs work in memory (/dev/shm, where fsync has nothing to do), so the durable
# writes are left out of the figure; their cost on the disk is measured apart at the end.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
disk=$(mktemp -d)
trap 'rm -rf "$work" "$disk"' EXIT
python3 "$here/tools/make-demo.py" "$work/demo" >/dev/null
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
stat() { # prints "task-clock-ms page-faults", each the median over the runs (a run that the
  # busy machine held back does not move the median)
  for _ in $(seq "${RUNS:-20}"); do
    eval "$fresh"
    perf stat -x, -e task-clock,page-faults -- "$@" 2>&1 >/dev/null |
      awk -F, '/task-clock/ {t=$1} /page-faults/ {p=$1} END {printf "%.3f %d\n", t, p}'
  done | sort -n | awk '{t[NR]=$1; p[NR]=$2} END {m=int((NR+1)/2); printf "%.3f %d\n", t[m], p[m]}'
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
cp -r "$work/demo/." "$disk/"
cd "$disk"
perf trace -e fsync,fdatasync -o "$work/trace" -- taskset -c "$core" "$korvan" --headless \
  --keys "$work/demo.keys" --mount D="$work/d" >/dev/null
awk '/fsync|fdatasync/ {n++; t = $0; sub(/^[^(]*\( */, "", t); s += t + 0}
  END {printf "fsync/fdatasync on disk: %d calls, %.3f ms waited (not in the figures above)\n", n, s}' "$work/trace"
