#!/usr/bin/env bash
# Makes the demo folder the run command starts the program in (kept when it exists, so a
# converted pilot can be looked at; delete the folder to start afresh).
set -euo pipefail
folder=${1:-build/demo}
if [ ! -f "$folder/ACE.CHR" ]; then
  python3 "$(dirname "$0")/make_demo.py" "$folder"
fi
