#!/bin/bash
# In the guest: runs one program and keeps what it did in files named OUT.*: .out and .err, its
# exit status in .status, its "real user sys" seconds in .times, and, when the adapter's NODE
# went away while it ran, the seconds from then to its end in .lost.
# Usage: guest-run.sh OUT NODE PROGRAM [ARGUMENT...]
out=$1
node=$2
shift 2
rm -f "$out".*
(
  while [ -e "$node" ]; do sleep 0.01; done
  date +%s.%N >"$out.gone"
) &
watcher=$!
TIMEFORMAT='%R %U %S'
{ time "$@" >"$out.out" 2>"$out.err"; } 2>"$out.times"
status=$?
end=$(date +%s.%N)
# A node that is gone is noted within one more look.
[ -e "$node" ] && kill $watcher 2>/dev/null
wait $watcher 2>/dev/null
if [ -s "$out.gone" ]; then
  awk -v end="$end" '{ printf "%.3f\n", end - $1 }' "$out.gone" >"$out.lost"
fi
echo $status >"$out.status"
