#!/usr/bin/env bash
# Configures and builds the host world in build/host.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${HOST_PACKAGES[@]}"
cmake --preset host >/dev/null
cmake --build --preset host
