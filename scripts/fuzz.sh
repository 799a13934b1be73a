#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer, ASan and UBSan in build-fuzz, replays each
# target's corpus, then fuzzes it. New inputs gather in build-fuzz/corpus/TARGET, inputs that
# fail in build-fuzz/findings; the seeds in fuzz/corpus/TARGET stay as committed.
# Usage: fuzz.sh [TARGET|all [SECONDS]]   (default: all, 60 seconds each)
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
targets="firmware_file hex_scan console_log dialogue"
choice="${1:-all}"
seconds="${2:-60}"
if [ "$choice" != all ]; then
  case " $targets " in
    *" $choice "*) targets="$choice" ;;
    *)
      echo "usage: $0 [TARGET|all [SECONDS]]; targets: $targets" >&2
      exit 2
      ;;
  esac
fi

"$root/scripts/setup.sh" build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKESTREL_FUZZ=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build="$root/build-fuzz"
mkdir -p "$build/findings"
for target in $targets; do
  binary="$build/fuzz/fuzz_$target"
  seeds="$root/fuzz/corpus/$target"
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: replaying $(ls "$seeds" | wc -l) seeds"
  "$binary" "$seeds"/*
  echo "== $target: fuzzing for $seconds s"
  "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" "$work" "$seeds"
done
