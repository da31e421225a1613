#!/usr/bin/env bash
# scripts/build-host.sh [TARGET...]: configures the host world in build/host
# and builds it, or only the targets named (with what they need).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${HOST_PACKAGES[@]}"
cmake --preset host >/dev/null
cmake --build --preset host ${1:+--target "$@"}
