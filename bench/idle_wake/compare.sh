#!/bin/sh
# The idle figures of two builds side by side in one sitting, each build's window and CLI.
# Usage: compare.sh OLD_BUILD NEW_BUILD [SECONDS]
set -e
seconds="${3:-8}"
for build in "$1" "$2"; do
  echo "== $build"
  QT_QPA_PLATFORM=offscreen "$build/bench/idle_wake/idle_wake" window "$seconds" || true
  "$2/bench/idle_wake/idle_wake" cli "$build/cli/kestrel-cli" "$seconds" || true
done
