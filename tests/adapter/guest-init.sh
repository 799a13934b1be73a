#!/bin/busybox sh
# The guest's /init: the host's / read-only over 9p under a tmpfs overlay (the guest never
# writes to the host), the test's folder read-write at its own path, then guest-agent.sh from
# the source tree as the first process. kestrel.work= and kestrel.agent= on the kernel's
# command line name the two.
/bin/busybox --install -s /bin
export PATH=/bin
mkdir -p /proc /sys /dev /lower /rw /root
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in /modules/*.ko; do insmod "$module" || echo "init: $module did not load"; done
for word in $(cat /proc/cmdline); do
  case "$word" in
    kestrel.work=*) work=${word#kestrel.work=} ;;
    kestrel.agent=*) agent=${word#kestrel.agent=} ;;
  esac
done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=512000 hostroot /lower ||
  { echo "init: the host's / cannot be mounted"; poweroff -f; }
mount -t tmpfs -o size=256m tmpfs /rw
mkdir -p /rw/upper /rw/work
mount -t overlay overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work /root
mkdir -p "/root$work"
mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000 work "/root$work"
mount --move /proc /root/proc
mount --move /sys /root/sys
mount --move /dev /root/dev
exec switch_root /root /bin/sh "$agent" "$work"
