#!/usr/bin/env bash
# Runs .clusterfuzzlite/build.sh as a fuzzing service would, with the
# standard variables set for this machine's clang and libFuzzer, and checks
# that every target Fuzz/CMakeLists.txt declares lands in OUT with its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$PWD/build/clusterfuzzlite"
out="$work/out"
rm -rf "$out"
flags="-O1 -gline-tables-only -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" LIB_FUZZING_ENGINE=-fsanitize=fuzzer \
  OUT="$out" WORK="$work" .clusterfuzzlite/build.sh
missing=0
for target in $(sed -n 's/^lih_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' Fuzz/CMakeLists.txt); do
  if [[ ! -x "$out/$target" || ! -s "$out/${target}_seed_corpus.zip" ]]; then
    echo "check-clusterfuzzlite: $target or its seed corpus is missing from $out" >&2
    missing=1
  fi
done
exit $missing
