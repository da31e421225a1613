#!/usr/bin/env bash
# Every C and C++ file of the project as the nearest .clang-format lays it
# out. Lists what differs and fails; `clang-format -i FILE` mends a file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${FORMAT_PACKAGES[@]}"
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' ':!:Fuzz/corpus/*')
clang-format --dry-run --Werror "${sources[@]}"
