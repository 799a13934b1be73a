#!/bin/sh
# Builds Kestrel and starts it.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/app/kestrel"
