#!/bin/sh
# Installs what a fresh Debian 12 machine lacks to build and test Kestrel, then configures and
# builds it. Run by the other scripts here; safe to run again.
# Usage: setup.sh [--configure-only] [FOLDER [CMAKE OPTION...]]   (default: build/, plain)
# --configure-only leaves the building to the caller, which builds only what it needs.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build=yes
if [ "$1" = "--configure-only" ]; then
  build=no
  shift
fi
packages="cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev srecord fonts-dejavu-core fonts-dejavu-extra fonts-freefont-ttf help2man desktop-file-utils clang libclang-rt-dev dpkg-dev file lintian appstream man-db valgrind"
# The adapter test's guest: QEMU, a kernel, busybox, and udev at the installed systemd's version,
# so that apt does not upgrade systemd to install it.
packages="$packages qemu-system-x86 linux-image-amd64 busybox-static udev"
# The window on a real X server, keys sent by xdotool.
packages="$packages xvfb xdotool openbox"
systemd_version="$(dpkg-query -W -f='${Version}' systemd 2>/dev/null || true)"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing="$missing $package"
done
if [ -n "$systemd_version" ]; then missing="$(echo "$missing" | sed "s/ udev\b/ udev=$systemd_version/")"; fi
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing the packages that are missing:$missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y$missing"
    exit 1
  fi
fi
name="${1:-build}"
folder="$root/$name"
if [ $# -gt 0 ]; then shift; fi
echo "Configuring $name/ with CMake..."
cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
if [ $build = yes ]; then
  echo "Building everything in $name/: the programs, the tests and the benchmarks..."
  cmake --build "$folder" -j "$(nproc)"
fi
