#!/bin/sh
# The guest's first process once the host's / is its root: brings the USB serial adapter up as
# a desktop does (xhci_pci and ftdi_sio, the host's own systemd-udevd, only the subsystems that
# the adapter needs), says "@@ ready", then runs each line "ID COMMAND" that comes on the console
# and answers "@@ ID STATUS". The commands write what they have to say into the test's folder.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t tmpfs tmpfs /run
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
stty -echo 2>/dev/null
modprobe xhci_pci
modprobe ftdi_sio
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add --subsystem-match=usb --subsystem-match=usb-serial \
  --subsystem-match=tty
udevadm settle --timeout=60
echo "@@ ready"
while read -r id command; do
  sh -c "$command" </dev/null >"$1/console.$id" 2>&1
  echo "@@ $id $?"
done
echo o >/proc/sysrq-trigger
