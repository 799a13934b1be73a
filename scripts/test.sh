#!/bin/sh
# Builds Kestrel and runs the whole test suite on Qt's offscreen platform.
# With --sanitize: the same suite built in build-sanitize with AddressSanitizer, LeakSanitizer
# and UndefinedBehaviorSanitizer; any report fails the test that caused it, and none is
# suppressed.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
case "$1" in
  "")
    "$root/scripts/setup.sh"
    cd "$root/build"
    ;;
  --sanitize)
    "$root/scripts/setup.sh" build-sanitize -DKESTREL_SANITIZE=ON
    cd "$root/build-sanitize"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  *)
    echo "usage: $0 [--sanitize]" >&2
    exit 2
    ;;
esac
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
