#!/usr/bin/env bash
# Makes an OVMF image whose own DXE volume carries the given firmware files,
# so that OVMF's dispatcher starts them during DXE as a platform build
# would, in the order their dependency expressions allow:
#
#   scripts/qemu/ovmf-image.sh OUT.fd FILE.ffs...
#
# The files are appended, in the order given, to the DXE volume of
# Debian's OVMF_CODE_4M.fd (LIH_OVMF_DIR overrides /usr/share/OVMF) by
# fv-insert (LIH_FV_INSERT overrides build/host/fv-insert), which reads the
# whole result back before it writes OUT.fd. Boot the image with
# scripts/qemu/boot.sh --code OUT.fd. The firmware build makes its images
# with this script (lih_ovmf_image in cmake/LihFirmware.cmake); exit
# status is fv-insert's: 2 with a one-line reason for files it refuses.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
ovmf_dir="${LIH_OVMF_DIR:-/usr/share/OVMF}"
fv_insert="${LIH_FV_INSERT:-$root/build/host/fv-insert}"
[ $# -ge 2 ] || { echo "usage: ovmf-image.sh OUT.fd FILE.ffs..." >&2; exit 2; }
out="$1"
shift
[ -x "$fv_insert" ] || { echo "ovmf-image.sh: no $fv_insert (scripts/build-host.sh builds it)" >&2; exit 2; }
exec "$fv_insert" "$ovmf_dir/OVMF_CODE_4M.fd" "$@" -o "$out"
