#!/usr/bin/env bash
# scripts/build-sanitizers.sh [PRESET...]: configures and builds clang
# worlds, all three when none is named: the host suites and the libFuzzer
# targets of Fuzz/ under AddressSanitizer and UndefinedBehaviorSanitizer
# (asan, build/asan) and the page-zero tests under ThreadSanitizer (tsan,
# build/tsan), which ./test runs, and the same fuzzers optimised for long
# runs (fuzz, build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${HOST_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
presets=("$@")
[[ ${#presets[@]} -gt 0 ]] || presets=(asan tsan fuzz)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
