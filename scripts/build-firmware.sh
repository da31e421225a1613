#!/usr/bin/env bash
# Configures and builds the firmware world in build/firmware: the driver
# images (as built and per settings variant) with their .depex and .ffs,
# the sample and the firmware test pieces. The firmware build runs a host
# tool (ffs-build) that it builds in build/host, so the host world is
# configured here first when it is not yet.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${HOST_PACKAGES[@]}" "${FIRMWARE_PACKAGES[@]}"
[ -f build/host/build.ninja ] || cmake --preset host >/dev/null
cmake --preset firmware >/dev/null
cmake --build --preset firmware
