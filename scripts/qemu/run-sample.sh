#!/usr/bin/env bash
# ./run qemu: builds the host tools and the firmware images, patches the
# driver to debug level 0x80000000 so that its messages show, boots it in
# OVMF under QEMU next to the sample producer and the Legacy BIOS
# provider, and prints the driver's serial output, the installed chain and,
# last, the path that INT 1Ch took in real mode through the sample's handler.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
scripts/build-host.sh >&2
scripts/build-firmware.sh >&2

out="$root/build/qemu-sample"
mkdir -p "$out"
build/host/pcd-patch --set PcdDebugRuntimeLevel=0x80000000 \
  build/firmware/LegacyInterruptHookDxe.efi -o "$out/LegacyInterruptHookDxe-debug.efi" >&2
status=0
scripts/qemu/boot.sh --case patched --driver "$out/LegacyInterruptHookDxe-debug.efi" \
  --out "$out/boot" --timeout 90 || status=$?

echo "== driver output on COM1 (${out}/boot/com1.log)"
grep -a -E 'GetLegacyRegion|CopyLegacyRegion|Install Interrupt|ASSERT' "$out/boot/com1.log" | tr -d '\r' || true
echo "== installed chain (from the test application on COM2)"
grep -a -E 'lihtest: (vector|.* copy at|sample record|RESULT)' "$out/boot/com2.log" | tr -d '\r' || true
echo "== INT 1Ch in real mode (the provider's Int86)"
grep -a -E 'provider: Int86 \(0x1C\)|lihtest: INT 1C ' "$out/boot/com2.log" | tr -d '\r' || true
exit "$status"
