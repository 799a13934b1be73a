#!/bin/bash
# In the guest: runs one program and keeps what it did in files named OUT.*: .out and .err, its
# exit status in .status, its "real cpu" seconds in .times (cpu: user + system) and, when the
# adapter was unplugged while it ran (the kernel's "USB disconnect"), the seconds from then to its
# end in .lost, its time since boot in .unplugged, and the CPU seconds it used in that time in .cpu-lost. CPU time is sampled every
# 50 ms, so the last few milliseconds of the program's work go unseen.
# Usage: guest-run.sh OUT PROGRAM [ARGUMENT...]
out=$1
shift
rm -f "$out".*
ticks=$(getconf CLK_TCK)
read -r start _ </proc/uptime
"$@" >"$out.out" 2>"$out.err" &
program=$!
# "uptime cpu-ticks" while it runs, read without starting a process.
while read -r -a stat 2>/dev/null </proc/$program/stat; do
  read -r now _ </proc/uptime
  echo "$now $((stat[13] + stat[14]))" >>"$out.samples"
  sleep 0.05
done
read -r end _ </proc/uptime
wait $program
status=$?
awk -v s="$start" -v e="$end" -v k="$ticks" '{ cpu = $2 }
  END { printf "%.3f %.2f\n", e - s, cpu / k }' "$out.samples" >"$out.times"
unplugged=$(dmesg | awk -v s="$start" '/USB disconnect/ {
  match($0, /[0-9]+\.[0-9]+/); t = substr($0, RSTART, RLENGTH) + 0; if (t >= s) last = t }
  END { if (last) print last }')
if [ -n "$unplugged" ]; then
  echo "$unplugged" >"$out.unplugged"
  awk -v e="$end" -v u="$unplugged" 'BEGIN { printf "%.3f\n", e - u }' >"$out.lost"
  awk -v u="$unplugged" -v k="$ticks" '$1 <= u { before = $2 } { cpu = $2 }
    END { printf "%.2f\n", (cpu - before) / k }' "$out.samples" >"$out.cpu-lost"
fi
echo $status >"$out.status"
