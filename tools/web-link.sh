#!/usr/bin/env bash
# Runs a link of the web build (the command after LOG), keeps what it said in LOG, and fails
# when asyncify names a function of its lists that the module does not have: the list in
# host/web is then out of date (tools/asyncify-list.py writes it anew).
set -uo pipefail
log=$1
shift
"$@" >"$log" 2>&1
status=$?
cat "$log"
[ "$status" -eq 0 ] || exit "$status"
if grep -q "Asyncify .*list contained a non-" "$log"; then
  echo "web-link: asyncify's lists name functions the module does not have" >&2
  exit 1
fi
