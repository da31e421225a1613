#!/bin/bash -eu
# Builds every target of Fuzz/ from the standard variables of a fuzzing
# build: CC, CXX, CFLAGS, CXXFLAGS (sanitizer and coverage flags),
# LIB_FUZZING_ENGINE (the engine's link flags) and OUT (where the targets
# and their seed corpora, TARGET_seed_corpus.zip, go). WORK, when set, holds
# the build tree. ./test runs it once with local values.
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="${WORK:-$source_dir/build/clusterfuzzlite}"
# The tree's own path, links resolved: CMake names the sources it generates
# there (unity batches, embedded images) by the path it was given, so a
# tree reached through a link would compile them all again.
build="$(realpath -m "$work/build")"

cmake -S "$source_dir" -B "$build" -G Ninja \
  -DLIH_WORLD=host -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_C_FLAGS="$CFLAGS" -DCMAKE_CXX_FLAGS="$CXXFLAGS" \
  -DLIH_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" >/dev/null
cmake --build "$build" --target lih_fuzzers

mkdir -p "$OUT"
for target in "$build"/fuzzers/*; do
  name="$(basename "$target")"
  cp "$target" "$OUT/$name"
  seeds="$source_dir/Fuzz/corpus/$name"
  rm -f "$OUT/${name}_seed_corpus.zip"
  (cd "$seeds" && zip -q -r "$OUT/${name}_seed_corpus.zip" .)
done
