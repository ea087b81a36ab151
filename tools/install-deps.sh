#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# With --bench also what the picture quality benchmark (korvan-bench-picture-quality) measures
# with: ImageMagick as its peer and the sample photos of three packages (opencv-doc is large).
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev libncurses-dev libchafa-dev libgif-dev
  libvips-dev python3-pil libheif-examples
  tmux
  libx11-dev libxtst-dev libxdamage-dev xvfb unifont
  emscripten node-acorn nodejs chromium
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(imagemagick python3-skimage python-matplotlib-data opencv-doc)
fi
# The web page's tests take puppeteer-core from npm; Node.js from elsewhere may bring its own.
command -v npm >/dev/null || packages+=(npm)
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
