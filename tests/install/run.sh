#!/usr/bin/env bash
# The program as it is installed: into a prefix that is then moved elsewhere, and as the
# Debian package unpacked into a folder (not installed). From each, --version and the demo job
# run, and a photo is decoded by the module of that tree; the package passes lintian, and its
# desktop entry and metainfo pass their validators. Also: the packages `make run` installs
# hold no web or browser tooling.
#   tests/install/run.sh [BUILD]   (default build/dev, already built)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/dev}
here=tests/install
version=$(sed -n 's/^project(korvan VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d "${TMPDIR:-/tmp}/korvan-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT COMMAND...: runs COMMAND, counts a failure with WHAT
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    sed 's/^/  /' "$work/out" >&2
    failures=$((failures + 1))
  fi
}

no_web_tooling() {
  local found
  found=$(tools/install-deps.sh --list run | grep -E '^(emscripten|chromium.*|nodejs|npm|node-.*)$' || true)
  [ -z "$found" ] || { echo "named: $found"; return 1; }
}
check "install-deps --list run names no emscripten, Chromium or Node.js" no_web_tooling

# --version of each program in bin/ prints this version.
versions() {
  local bin=$1 program
  for program in korvan korvan-window korvan-terminal; do
    "$bin/$program" --version | grep -E "^$program $version( \(.*\))?$" || return 1
  done
}

# The demo job, started from elsewhere with the demo folder named as C:; the pilot changed and
# its backup holds the old bytes.
demo_job() {
  local bin=$1 demo=$work/demo-$RANDOM
  python3 tools/make-demo.py "$demo" >/dev/null
  cp "$demo/ACE.CHR" "$work/original.chr"
  (cd "$work" && "$bin/korvan" --headless --keys "$OLDPWD/$here/demo-job.keys" \
    --dump-screen "$work/screen.txt" "$demo")
  cmp -s "$demo/ACE.BAK" "$work/original.chr" || { echo "the backup is not the old pilot"; return 1; }
  if cmp -s "$demo/ACE.CHR" "$work/original.chr"; then echo "the pilot is unchanged"; return 1; fi
  grep -q "Done." "$work/screen.txt" || { cat "$work/screen.txt"; return 1; }
}

# korvan reaches the terminal front end beside it: `show` draws with its picture library.
finds_front_end() {
  local bin=$1 demo=$work/show-$RANDOM
  python3 tools/make-demo.py "$demo" >/dev/null
  "$bin/korvan" show "$demo/ACE.CHR" --png "$work/sheet.png" </dev/null
  [ -s "$work/sheet.png" ] || { echo "no contact sheet written"; return 1; }
}

# A photo put into a pilot, with the dynamic loader naming what it loads: the decoder module
# comes from the tree's own lib/korvan, not from the build folder.
module_of_tree() {
  local root=$1 demo=$work/photo-$RANDOM
  python3 tools/make-demo.py "$demo" >/dev/null
  python3 - "$demo/face.png" <<'PY'
import struct, sys, zlib
w, h = 96, 72
rows = b"".join(b"\0" + b"".join(bytes((x * 2 % 256, y * 3 % 256, 128)) for x in range(w))
                for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(sys.argv[1], "wb").write(png)
PY
  # The loader writes its notes to files of its own (one a process), as the decoding helper's
  # standard error goes nowhere.
  local notes=$work/loaded-$RANDOM
  mkdir "$notes"
  LD_DEBUG=files LD_DEBUG_OUTPUT=$notes/ld "$root/bin/korvan" put "$demo/face.png" "$demo/ACE.CHR" ||
    return 1
  grep -q "file=$root/lib/korvan/korvan-vips.so " "$notes"/ld.* ||
    { grep -h "korvan-vips" "$notes"/ld.*; echo "the module was not loaded from $root/lib/korvan"; return 1; }
}

# Installed into a prefix, then moved.
cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
check "the moved tree: --version" versions "$work/moved/bin"
check "the moved tree: the demo job" demo_job "$work/moved/bin"
check "the moved tree: its own decoder module" module_of_tree "$work/moved"
check "the moved tree: korvan starts korvan-terminal" finds_front_end "$work/moved/bin"
check "the moved tree: the manual page" test -s "$work/moved/share/man/man1/korvan.1.gz"

# The package, unpacked.
cpack --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null
deb=$(ls "$work"/package/korvan_"$version"_*.deb)
dpkg-deb -x "$deb" "$work/unpacked"
root=$work/unpacked/usr
depends() {
  local line
  line=$(dpkg-deb -f "$deb" Depends)
  echo "$line"
  grep -q "libvips" <<<"$line" && grep -q "libnettle" <<<"$line"
}
check "the package: dependencies from the linked libraries" depends
check "the package: --version" versions "$root/bin"
check "the package: the demo job" demo_job "$root/bin"
check "the package: its own decoder module" module_of_tree "$root"
check "the package: lintian reports no errors" lintian --fail-on error "$deb"
check "the package: desktop-file-validate" desktop-file-validate "$root"/share/applications/*.desktop
check "the package: appstreamcli validate" appstreamcli validate --no-net "$root"/share/metainfo/*.xml

if [ $failures -ne 0 ]; then
  echo "install tests: $failures failed" >&2
  exit 1
fi
echo "install tests: all passed"
