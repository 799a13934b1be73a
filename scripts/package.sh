#!/bin/sh
# Builds the Debian package kestrel_<version>_<arch>.deb from a build tree, into that tree.
# Usage: package.sh [FOLDER]   (default: build/, configured by setup.sh)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$root/${1:-build}"
if [ ! -f "$folder/CPackConfig.cmake" ]; then
  echo "No configured build tree in $folder: run scripts/setup.sh first." >&2
  exit 1
fi
cmake --build "$folder" -j "$(nproc)" --target kestrel kestrel-cli kestrel-podsim man_pages
cd "$folder"
cpack -G DEB
