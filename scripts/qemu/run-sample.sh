#!/usr/bin/env bash
# ./run qemu: builds the host tools and the firmware images and boots the
# OVMF image that carries the Legacy BIOS provider, the driver (patched to
# debug level 0x80000000, so that its messages show) and the sample
# producer in its own DXE volume (Tests/Firmware/OvmfImages). OVMF's
# dispatcher starts them during DXE; the boot manager then starts the test
# application from the ESP. Prints the driver's serial output up to the
# boot manager's first line and after it, the installed chain, the path
# that INT 1Ch took in real mode through the sample's handler and, last,
# from a second boot (the idle case, where the application loads the
# pieces itself), the sample's chain run by the timer interrupt while the
# processor idles in real mode.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
scripts/build-host.sh >&2
scripts/build-firmware.sh >&2

out="$root/build/qemu-sample"
mkdir -p "$out"
status=0
scripts/qemu/boot.sh --case dispatched --code build/firmware/OvmfDispatchedDebug.fd \
  --out "$out/boot" --timeout 90 || status=$?

echo "== driver output on COM1 (${out}/boot/com1.log), dispatched from OVMF's DXE volume"
grep -a -o -E 'GetLegacyRegion\.\.\.|CopyLegacyRegion\.\.\.|Install Interrupt.*|ASSERT.*|BdsDxe: [a-z]+ Boot[0-9]+' \
  "$out/boot/com1.log" | tr -d '\r' | awk '/^BdsDxe/ { if (seen++) next; print "(boot manager starts: " $0 ")"; next } 1' || true
echo "== installed chain (from the test application on COM2)"
grep -a -E 'lihtest: (vector|.* copy at|sample record|RESULT)' "$out/boot/com2.log" | tr -d '\r' || true
echo "== INT 1Ch in real mode (the provider's Int86)"
grep -a -E 'provider: Int86 \(0x1C\)|lihtest: INT 1C ' "$out/boot/com2.log" | tr -d '\r' || true

idle_status=0
scripts/qemu/boot.sh --case idle --driver build/firmware/LegacyInterruptHookDxe.efi \
  --out "$out/idle" --timeout 90 || idle_status=$?
echo "== the timer interrupt in real mode (${out}/idle/com2.log)"
grep -a -E 'lihtest: real-mode idle:' "$out/idle/com2.log" | tr -d '\r' | sed 's/^lihtest: //' || true
[ "$status" -ne 0 ] || status=$idle_status
exit "$status"
