#!/usr/bin/env bash
# Line coverage of the program's folders by the tests: a GCC build counting the lines it runs
# (build/coverage), every ctest test, and one line per folder (the layers, and host/ and pc/ by
# their folders) with the lines run of the lines that can run, then the total. The tests'
# runs of the korvan binary count too. The full report per file is build/coverage/lines.json.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
cmake -S . -B build/coverage -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVAN_COVERAGE=ON \
  -DKORVAN_BENCH=OFF >/dev/null
cmake --build build/coverage -j "$jobs"
find build/coverage -name '*.gcda' -delete
# Left out: the runs of the program under a limit on file sizes (a full disk), which its own
# counters' files outgrow at its exit, leaving them broken for every later run.
ctest --test-dir build/coverage -j "$jobs" --output-on-failure \
  -E '^(FullDisk\.|PutPrivateFolder\.AFullOrMissingTmpdir)' >build/coverage/ctest.log ||
  { tail -n 40 build/coverage/ctest.log; exit 1; }
gcovr -r . --object-directory build/coverage -j "$jobs" --json -o build/coverage/lines.json
python3 - build/coverage/lines.json <<'PY'
import collections, json, os, sys

# A header is seen through the layers' include trees in the build folder as well as by its own
# path: its lines are merged under the file it really is.
run = collections.defaultdict(dict)
for entry in json.load(open(sys.argv[1]))["files"]:
    name = os.path.relpath(os.path.realpath(entry["file"]))
    for line in entry["lines"]:
        if not line.get("gcovr/noncode") and not line.get("gcovr/excluded"):
            lines = run[name]
            lines[line["line_number"]] = lines.get(line["line_number"], 0) + line["count"]
layers = ("app", "dialog", "kit", "platform", "pc", "host", "gamecolours")
folders = collections.defaultdict(lambda: [0, 0])
for name, lines in run.items():
    parts = name.split("/")
    if parts[0] not in layers:
        continue
    folder = "/".join(parts[:2]) if parts[0] in ("host", "pc") and len(parts) > 2 else parts[0]
    folders[folder][0] += sum(1 for count in lines.values() if count > 0)
    folders[folder][1] += len(lines)
width = max(len(f) for f in folders)
total = [sum(c for c, _ in folders.values()), sum(t for _, t in folders.values())]
for name, (covered, lines) in sorted(folders.items()) + [("total", total)]:
    share = 100.0 * covered / lines if lines else 100.0
    print(f"{name:<{width}}  {share:5.1f}%  {covered:6d} of {lines:6d} lines")
PY
