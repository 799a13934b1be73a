#!/bin/sh
# Builds Kestrel and runs every benchmark; each prints its figures against its goal.
# run_floor takes several minutes: a whole 4 KB run at 9600 baud in each mode, and one more in
# byte mode through the window with the details shown.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
bench="$root/build/bench"
"$bench/wait_cpu/wait_cpu"
"$bench/hex_prepare/hex_prepare"
QT_QPA_PLATFORM=offscreen "$bench/log_echo/log_echo"
"$bench/run_floor/run_floor"
"$bench/parallel/parallel"
