#!/bin/sh
# Builds the Debian package kestrel_<version>_<arch>.deb from a build tree, into that tree.
# A tree not configured yet is configured first by setup.sh (which also installs the tools);
# only the programs and their man pages are built.
# Usage: package.sh [FOLDER]   (default: build/)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
name="${1:-build}"
folder="$root/$name"
if [ ! -f "$folder/CPackConfig.cmake" ]; then
  "$root/scripts/setup.sh" --configure-only "$name"
fi
cmake --build "$folder" -j "$(nproc)" --target kestrel kestrel-cli kestrel-podsim man_pages
cd "$folder"
cpack -G DEB
