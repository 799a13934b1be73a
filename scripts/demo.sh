#!/bin/sh
# Builds the programs, starts the simulated Pod as COM5 and then the window.
# Extra arguments go to the simulator (see build/podsim/kestrel-podsim --help), e.g.
# --version-answer 31.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" --configure-only
# The programs and what an install takes with them (kestrel-cli, the man pages), so that
# "cmake --install build" works after the demo; the tests and benchmarks are scripts/test.sh's.
echo "Building kestrel, kestrel-cli and kestrel-podsim in build/ (the first time takes a few minutes)..."
cmake --build "$root/build" -j "$(nproc)" --target installable

comdir="$(mktemp -d /tmp/kestrel-demo.XXXXXX)"
log="$comdir/podsim.log"
"$root/build/podsim/kestrel-podsim" --port 5 --dir "$comdir" --baud 9600 "$@" >"$log" 2>&1 &
podsim=$!
trap 'kill $podsim 2>/dev/null; wait $podsim 2>/dev/null; rm -rf "$comdir"' EXIT INT TERM
tries=0
until [ -e "$comdir/COM5" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 50 ] || ! kill -0 $podsim 2>/dev/null; then
    echo "The Pod simulator did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "Simulated Pod on COM5 (traffic in $log)."
echo "In the window: Connect, Select File ($root/examples/pod-demo.hex), PROGRAM."
KESTREL_COM_DIR="$comdir" "$root/build/app/kestrel"
