#!/usr/bin/env bash
# Configures and builds the clang worlds of ./test: the host suites under
# AddressSanitizer and UndefinedBehaviorSanitizer (build/asan), the
# page-zero tests under ThreadSanitizer (build/tsan) and the libFuzzer
# targets of Fuzz/ (build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/ensure-packages.sh "${HOST_PACKAGES[@]}" "${SANITIZER_PACKAGES[@]}"
for preset in asan tsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done
