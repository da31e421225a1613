#!/usr/bin/env bash
# Runs every corpus case of the QEMU cases twice, with QEMU's execution log
# and port-write trace from the producer's start (as the cases run) and
# over the whole boot (LIH_QEMU_FULL_LOG), and compares the whole firmware
# reports of the two runs. Needs the host build's QEMU cases and the firmware build.
#
#   scripts/qemu/log-window-check.sh [OUT_DIR]   (default build/log-window-check)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/build/log-window-check}"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
rm -rf "$out"
mkdir -p "$out/window" "$out/whole"

LIH_CORPUS_REPORT_DIR="$out/window" \
  ctest --test-dir "$root/build/host/Tests/Qemu" -R 'Corpus\.' --no-tests=error -j "$jobs" --output-on-failure
LIH_CORPUS_REPORT_DIR="$out/whole" LIH_QEMU_FULL_LOG=1 \
  ctest --test-dir "$root/build/host/Tests/Qemu" -R 'Corpus\.' --no-tests=error -j "$jobs" --output-on-failure

count=$(find "$out/whole" -type f | wc -l)
[ "$count" -gt 0 ] || { echo "log-window-check: no reports were written" >&2; exit 1; }
if ! diff -r "$out/whole" "$out/window"; then
  echo "log-window-check: the reports differ" >&2
  exit 1
fi
echo "log-window-check: $count reports the same both ways"
