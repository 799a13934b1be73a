#!/bin/sh
# Installs what a fresh Debian 12 machine lacks to build and test Kestrel, then configures and
# builds it in build/. Sourced by demo.sh and test.sh; safe to run again.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
packages="cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev srecord fonts-dejavu-core fonts-dejavu-extra fonts-freefont-ttf"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y$missing"
    exit 1
  fi
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)"
