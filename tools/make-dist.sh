#!/usr/bin/env bash
# Packs what `make dist` hands out into build/dist, each with a SHA-256 file beside it:
#   korvan-VERSION-web.zip   the page as one file (korvan.html) and as a site folder (site/)
#   korvan-VERSION.tar.gz    the sources of the checked-out commit
# The page must be built first (make web).
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:?usage: $0 VERSION}
dist=build/dist
[ -f build/web/korvan.html ] && [ -d build/web/site ] || {
  echo "the page is not built (make web)" >&2
  exit 1
}
mkdir -p "$dist"

name=korvan-$version-web
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp build/web/korvan.html "$stage/$name/"
cp -r build/web/site "$stage/$name/site"
rm -f "$dist/$name.zip"
(cd "$stage" && zip -qrX - "$name") >"$dist/$name.zip"

git archive --format=tar.gz --prefix="korvan-$version/" -o "$dist/korvan-$version.tar.gz" HEAD

for file in "$name.zip" "korvan-$version.tar.gz"; do
  (cd "$dist" && sha256sum "$file" >"$file.sha256")
  echo "$dist/$file"
done
