#!/bin/sh
# Builds Kestrel and runs every benchmark; each prints its figures against its goal.
# run_floor takes several minutes: a whole 4 KB run at 9600 baud in each mode, and one more in
# byte mode through the window with the details shown, twice with the log views' scroll range set
# at every frame and twice held back. parallel takes about 10 minutes: 8, 64 and 255 simulated
# Pods with a 4 KB image and 255 with pod-demo.hex, each against one run alone; it raises its own
# open-file limit for the Pods. console_flood takes about 6 minutes: the
# window under a flooding far end, 3 minutes at full pseudo-terminal speed and 3 at 115200 baud.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
bench="$root/build/bench"
"$bench/wait_cpu/wait_cpu"
"$bench/hex_prepare/hex_prepare"
QT_QPA_PLATFORM=offscreen "$bench/log_echo/log_echo"
"$bench/run_floor/run_floor"
"$bench/parallel/parallel"
"$bench/ports/ports"
"$bench/console_flood/console_flood"
