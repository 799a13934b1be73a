#!/bin/sh
# Builds the Debian package kestrel_<version>_<arch>.deb from a build tree, into that tree.
# A tree not configured yet is set up first by setup.sh (which also installs the tools).
# Usage: package.sh [FOLDER]   (default: build/)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:-build}"
folder="$root/$name"
if [ ! -f "$folder/CPackConfig.cmake" ]; then
  "$root/scripts/setup.sh" "$name"
fi
cmake --build "$folder" -j "$(nproc)" --target kestrel kestrel-cli kestrel-podsim man_pages
cd "$folder"
cpack -G DEB
