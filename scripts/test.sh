#!/bin/sh
# Builds Kestrel and runs the whole test suite on Qt's offscreen platform.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
