#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, only those that are missing.
#   tools/install-deps.sh [KIND...]         install (default: every kind)
#   tools/install-deps.sh --list KIND...    print the packages, one a line, install nothing
# Kinds: run (build and start the desktop program), deb (also pack it as a Debian package),
# web (build the web page), test (everything the tests and benchmarks use, all kinds above
# included).
set -euo pipefail

usage() {
  echo "usage: $0 [--list] [run|deb|web|test]..." >&2
  exit 2
}

packages_for() {
  case "$1" in
    run)
      echo cmake ninja-build g++ pkg-config python3
      echo libsdl2-dev libpng-dev zlib1g-dev libncurses-dev libchafa-dev libvips-dev
      # The history names the versions it keeps by their SHA-256.
      echo nettle-dev
      # The face detector of the portrait studio: headers only, and the static library for
      # the build tool that stores its model.
      echo libdlib-dev
      ;;
    # CPack computes the package's dependencies with dpkg-shlibdeps, finding the programs
    # with `file`.
    deb)
      packages_for run
      echo dpkg-dev file
      ;;
    # The page's tests take puppeteer-core from npm; Node.js from elsewhere may bring its own.
    web)
      echo cmake ninja-build python3 emscripten node-acorn nodejs zip g++ libdlib-dev esbuild
      ;;
    test)
      packages_for deb
      packages_for web
      echo clang libclang-rt-14-dev clang-format clang-tidy gcovr
      echo libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
      echo python3-pil libheif-examples tmux
      # Sample photos with and without faces for the portrait studio's tests and benchmark, and
      # for the picture quality benchmark, which measures against ImageMagick.
      echo python3-skimage opencv-doc python-matplotlib-data imagemagick
      echo libx11-dev libxtst-dev libxdamage-dev xvfb unifont
      echo chromium lintian desktop-file-utils appstream zsh groff-base
      command -v npm >/dev/null || echo npm
      ;;
    *) usage ;;
  esac
}

list=0
if [ "${1:-}" = "--list" ]; then
  list=1
  shift
  [ $# -gt 0 ] || usage
fi
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(test)

wanted=()
for kind in "${kinds[@]}"; do
  # Word splitting of the lists is meant: package names hold no blanks.
  # shellcheck disable=SC2207
  wanted+=($(packages_for "$kind"))
done
# Each package once, in the order first named.
packages=()
declare -A seen=()
for p in "${wanted[@]}"; do
  if [ -z "${seen[$p]:-}" ]; then
    seen[$p]=1
    packages+=("$p")
  fi
done

if [ $list -eq 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
