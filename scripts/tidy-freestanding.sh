#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the freestanding sources with
# the compile commands of the firmware build, the world they are written
# for. Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${TIDY_PACKAGES[@]}"
mapfile -t sources < <(git ls-files 'Csm/*.cpp' 'Library/*.cpp' 'Platform/Hardware/*.cpp')
clang-tidy --quiet -p build/firmware "${sources[@]}"
