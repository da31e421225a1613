#!/usr/bin/env bash
# scripts/check-clusterfuzzlite.sh [PRESET]: runs .clusterfuzzlite/build.sh
# as a fuzzing service would, with the standard variables set to the
# compilers and flags of PRESET (fuzz by default; ./test names asan, whose
# tree builds the fuzzers beside its suites) and its build tree as the
# script's, so that the script configures and builds over what the preset
# built instead of building every target a second time; then checks that
# every target Fuzz/CMakeLists.txt declares lands in OUT with its seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-fuzz}"
cmake --preset "$preset" >/dev/null
cache="build/$preset/CMakeCache.txt"
cached() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
work="$PWD/build/clusterfuzzlite"
out="$work/out"
rm -rf "$out"
mkdir -p "$work"
# build.sh builds in WORK/build; a tree of its own from earlier runs goes.
[[ -L "$work/build" ]] || rm -rf "$work/build"
ln -sfn "../$preset" "$work/build"
CC="$(cached CMAKE_C_COMPILER)" CXX="$(cached CMAKE_CXX_COMPILER)" \
  CFLAGS="$(cached CMAKE_C_FLAGS)" CXXFLAGS="$(cached CMAKE_CXX_FLAGS)" \
  LIB_FUZZING_ENGINE="$(cached LIH_FUZZ_ENGINE)" OUT="$out" WORK="$work" .clusterfuzzlite/build.sh
missing=0
for target in $(sed -n 's/^lih_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' Fuzz/CMakeLists.txt); do
  if [[ ! -x "$out/$target" || ! -s "$out/${target}_seed_corpus.zip" ]]; then
    echo "check-clusterfuzzlite: $target or its seed corpus is missing from $out" >&2
    missing=1
  fi
done
exit $missing
