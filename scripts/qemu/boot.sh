#!/usr/bin/env bash
# Boots the firmware test application in OVMF under QEMU (q35, TCG) once.
#
#   scripts/qemu/boot.sh --case NAME [--driver IMAGE.efi] [--code OVMF.fd] --out DIR
#                        [--pci-serial] [--memory MIB] [--smp N] [--timeout SECONDS]
#
# DIR receives the boot volume (DIR/esp, a vvfat folder: the test
# application as \EFI\BOOT\BOOTX64.EFI next to the provider, the sample
# producer and, with --driver, IMAGE as LegacyInterruptHookDxe.efi), a copy
# of the OVMF variables, and the serial logs: com1.log (the driver's port), com2.log
# (the test pieces' port) and, with --pci-serial, pciser.log (a pci-serial
# behind a PCI Express root port). The case name reaches the application
# through fw_cfg as opt/lih/case. --memory gives the machine MIB of RAM
# (default 256; above 2816 q35 places part of it above 4 GiB). With --smp
# the machine has N processors, each on a host thread of its own
# (multi-threaded TCG), so they really run at once; without it QEMU runs
# on one host processor. Exit status: QEMU's, or
# 124 when the boot ran past the timeout. --code boots OVMF.fd in place of
# Debian's OVMF_CODE_4M.fd: an image with our files in its DXE volume
# (scripts/qemu/ovmf-image.sh), whose dispatcher starts them before the
# boot manager starts the application.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
firmware_dir="${LIH_FIRMWARE_DIR:-$root/build/firmware}"
ovmf_dir="${LIH_OVMF_DIR:-/usr/share/OVMF}"
case_name="" driver="" code="$ovmf_dir/OVMF_CODE_4M.fd" out="" pci_serial=0 memory_mib=256 smp=1 timeout_seconds=60

while [ $# -gt 0 ]; do
  case "$1" in
    --case) case_name="$2"; shift 2 ;;
    --driver) driver="$2"; shift 2 ;;
    --code) code="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --pci-serial) pci_serial=1; shift ;;
    --memory) memory_mib="$2"; shift 2 ;;
    --smp) smp="$2"; shift 2 ;;
    --timeout) timeout_seconds="$2"; shift 2 ;;
    *) echo "boot.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$case_name" ] && [ -n "$out" ] || {
  echo "usage: boot.sh --case NAME [--driver IMAGE.efi] [--code OVMF.fd] --out DIR [--pci-serial] [--memory MIB] [--smp N] [--timeout SECONDS]" >&2
  exit 2
}

for file in "$code" "$ovmf_dir/OVMF_VARS_4M.fd" ${driver:+"$driver"} \
            "$firmware_dir/LegacyHookTestApp.efi" "$firmware_dir/LegacyBiosProvider.efi" \
            "$firmware_dir/TimerTickHook.efi"; do
  [ -f "$file" ] || { echo "boot.sh: missing $file" >&2; exit 2; }
done
command -v qemu-system-x86_64 >/dev/null || { echo "boot.sh: qemu-system-x86_64 not installed" >&2; exit 2; }

rm -rf "$out"
mkdir -p "$out/esp/EFI/BOOT"
cp "$firmware_dir/LegacyHookTestApp.efi" "$out/esp/EFI/BOOT/BOOTX64.EFI"
cp "$firmware_dir/LegacyBiosProvider.efi" "$firmware_dir/TimerTickHook.efi" "$out/esp/"
[ -z "$driver" ] || cp "$driver" "$out/esp/LegacyInterruptHookDxe.efi"
cp "$ovmf_dir/OVMF_VARS_4M.fd" "$out/vars.fd"
: > "$out/com1.log"
: > "$out/com2.log"

arguments=(
  # No PS/2 or SATA controller: no case uses them, and OVMF's drivers
  # probe them with waits timed on the ACPI timer, a tenth of a boot.
  -machine q35,i8042=off,sata=off -accel tcg,thread=multi -smp "$smp" -m "$memory_mib" -nodefaults -display none -no-reboot
  -drive "if=pflash,format=raw,unit=0,readonly=on,file=$code"
  -drive "if=pflash,format=raw,unit=1,file=$out/vars.fd"
  # vvfat: the folder as a read-only FAT disk.
  -drive "if=none,id=esp,format=raw,readonly=on,file=fat:$out/esp"
  -device virtio-blk-pci,drive=esp
  -serial "file:$out/com1.log"
  -serial "file:$out/com2.log"
  -fw_cfg "name=opt/lih/case,string=$case_name"
)
if [ "$pci_serial" = 1 ]; then
  : > "$out/pciser.log"
  arguments+=(
    -chardev "file,id=pciser,path=$out/pciser.log"
    -device pcie-root-port,id=rp0,bus=pcie.0,chassis=1,addr=0x10
    -device pci-serial,bus=rp0,chardev=pciser
  )
fi

# A machine of one processor keeps QEMU's threads on one host processor:
# its other threads mostly wait for the processor's thread to wake them
# (each byte OVMF programs into the variable flash is a block-layer write a
# worker does), and woken on other processors those handoffs cost about a
# fifth of a boot's processor time. The processor is claimed against every
# other such QEMU, whose boot would otherwise share it at half speed: a
# lock on TMPDIR/lih-qemu-processors/N, held by this script's descriptor
# while QEMU runs (legacy-hook-sim --qemu takes the same locks), tried in
# turn from the processor this script runs on. When every one is held,
# QEMU runs where the scheduler puts it. With --smp each processor's thread
# needs a host processor of its own.
on_one_processor=()
if [ "$smp" = 1 ]; then
  allowed=()
  IFS=, read -r -a ranges <<<"$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/$$/status)"
  for range in "${ranges[@]}"; do
    for ((processor = ${range%-*}; processor <= ${range#*-}; processor++)); do
      allowed+=("$processor")
    done
  done
  # /proc/PID/stat: the processor is the 39th field, the 37th after the
  # name's closing parenthesis.
  own_stat="$(</proc/$$/stat)"
  read -r -a after_name <<<"${own_stat##*) }"
  first=0
  while [ "$first" -lt "${#allowed[@]}" ] && [ "${allowed[$first]}" != "${after_name[36]}" ]; do
    first=$((first + 1))
  done
  claims="${TMPDIR:-/tmp}/lih-qemu-processors"
  if mkdir -p "$claims" 2>/dev/null; then
    for ((step = 0; step < ${#allowed[@]}; step++)); do
      processor="${allowed[$(((first + step) % ${#allowed[@]}))]}"
      # Opened for appending and never written: nothing is truncated.
      if exec {claim}>>"$claims/$processor" 2>/dev/null; then
        if flock -n "$claim"; then
          on_one_processor=(taskset -c "$processor")
          break
        fi
        exec {claim}>&-
      fi
    done
  fi
fi

status=0
timeout --kill-after=5 "$timeout_seconds" "${on_one_processor[@]}" qemu-system-x86_64 "${arguments[@]}" \
  </dev/null >"$out/qemu.log" 2>&1 || status=$?
exit "$status"
