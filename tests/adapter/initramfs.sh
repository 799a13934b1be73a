#!/bin/sh
# Makes the guest's initramfs: busybox, guest-init.sh as /init, and the modules of the kernel
# that /init needs to reach the host's files (virtio, 9p, overlay), in the order they load.
# Usage: initramfs.sh KERNEL-VERSION OUTPUT
set -e
version=$1
output=$2
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/modules"
cp /bin/busybox "$work/bin/busybox"
cp "$here/guest-init.sh" "$work/init"
chmod 755 "$work/init"
n=0
for module in virtio_pci 9pnet_virtio 9p overlay; do
  /sbin/modprobe -S "$version" --show-depends "$module"
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r path; do
  n=$((n + 1))
  cp "$path" "$work/modules/$(printf %02d $n)-$(basename "$path")"
done
(cd "$work" && find . | /bin/busybox cpio -o -H newc 2>/dev/null) >"$output"
