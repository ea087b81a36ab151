#!/usr/bin/env bash
# Measures the whole headless demo job (title to pilot file) pinned to one core: CPU time and
# page faults, medians of 20 runs, each in a fresh copy of the demo folder and a fresh history,
# beside a static empty program (the floor of starting any program) and `korvan --version` (its
# own start) measured the same way in the same rounds; the system calls by kind; then the time
# the durable writes (fsync) take on the disk, apart.
# Usage: [RUNS=20] tools/measure-job.sh [KORVAN] [CORE]   (default build/release/host/korvan, core 3)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
korvan=$(realpath "${1:-$here/build/release/host/korvan}")
core=${2:-3}
# The timed runs work in memory (/dev/shm, where fsync has nothing to do), so the durable
# writes are left out of the figure; their cost on the disk is measured apart at the end.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
disk=$(mktemp -d)
diskHistory=$(mktemp -d)
trap 'rm -rf "$work" "$disk" "$diskHistory"' EXIT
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
# The history of replaced versions goes to a fresh folder in memory too: neither the user's own
# history nor the disk is touched, and no run finds the versions of the runs before it.
fresh="rm -rf $work/run $work/history && mkdir $work/run $work/history && cp -r $work/demo/. $work/run/"
export XDG_DATA_HOME=$work/history
one() { # prints "task-clock-ms page-faults" of one run of the command, in a fresh folder;
  # only the program is counted, perf pinned
  eval "$fresh"
  (cd "$work/run" && taskset -c "$core" perf stat -x, -e task-clock,page-faults -- "$@" 2>&1 >/dev/null) |
    awk -F, '/task-clock/ {t=$1} /page-faults/ {p=$1} END {printf "%.3f %d\n", t, p}'
}
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
cc -O2 -static -o "$work/empty" "$work/empty.c"
job=("$korvan" --headless --keys "$work/demo.keys" --mount D="$work/d")
eval "$fresh"
(cd "$work/run" && "${job[@]}" >/dev/null) || { echo "the job failed (exit $?)" >&2; exit 1; }
# The three side by side in each round, so that a machine busier in one round than another
# moves all three alike; medians over the rounds, and the median of each round's ratio.
for _ in $(seq "${RUNS:-20}"); do
  echo "$(one "$work/empty") $(one "${job[@]}") $(one "$korvan" --version)"
done >"$work/rounds"
python3 - "$work/rounds" <<'PY'
import statistics as st, sys
rows = [list(map(float, line.split())) for line in open(sys.argv[1]) if line.strip()]
col = lambda i: st.median(r[i] for r in rows)
print("static empty program: %.3f ms, %d page faults" % (col(0), col(1)))
print("whole job:            %.3f ms, %d page faults" % (col(2), col(3)))
print("korvan --version:     %.3f ms, %d page faults (the start alone)" % (col(4), col(5)))
print("job / empty:          %.2f times the CPU (median of the rounds' ratios), %d page faults more"
      % (st.median(r[2] / r[0] for r in rows), col(3) - col(1)))
PY
eval "$fresh"
(cd "$work/run" && strace -f -c -U calls,name -S calls -o "$work/calls" "${job[@]}" >/dev/null)
echo "system calls by kind (the job, once):"
awk '$1 ~ /^[0-9]+$/ && $2 != "total" {printf "  %6d %s\n", $1, $2}' "$work/calls" | head -12
awk '$2 == "total" {printf "  %6d in all\n", $1}' "$work/calls"
eval "$fresh"
cp -r "$work/demo/." "$disk/"
cd "$disk"
XDG_DATA_HOME=$diskHistory perf trace -e fsync,fdatasync -o "$work/trace" -- \
  taskset -c "$core" "${job[@]}" >/dev/null
awk '/fsync|fdatasync/ {n++; t = $0; sub(/^[^(]*\( */, "", t); s += t + 0}
  END {printf "fsync/fdatasync on disk: %d calls, %.3f ms waited (not in the figures above)\n", n, s}' "$work/trace"
