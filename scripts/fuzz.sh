#!/usr/bin/env bash
# scripts/fuzz.sh TARGET [SECONDS]: runs one libFuzzer target of Fuzz/ for
# SECONDS (default: LIH_FUZZ_SECONDS, else 15), from its committed seeds in
# Fuzz/corpus/TARGET and the inputs earlier runs found. Any finding (crash,
# sanitizer report, leak, timeout) fails the run; its reproducer is kept in
# build/fuzz/findings/TARGET (LIH_FUZZ_WORK/findings/TARGET). Replay one with
#   build/fuzz/fuzzers/TARGET build/fuzz/findings/TARGET/crash-...
# Builds the fuzz preset first when the target is not built yet.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: scripts/fuzz.sh TARGET [SECONDS]" >&2
  exit 2
fi
target="$1"
seconds="${2:-${LIH_FUZZ_SECONDS:-15}}"
fuzzers="${LIH_FUZZER_DIR:-$root/build/fuzz/fuzzers}"
work="${LIH_FUZZ_WORK:-$root/build/fuzz/fuzz-runs}"
seeds="$root/Fuzz/corpus/$target"
if [[ ! -d "$seeds" ]]; then
  echo "fuzz.sh: no target $target (no $seeds)" >&2
  exit 2
fi
if [[ ! -x "$fuzzers/$target" ]]; then
  (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz)
fi
corpus="$work/corpus/$target"
findings="$work/findings/$target"
mkdir -p "$corpus" "$findings"
# New inputs go to the first folder, the build's; the committed seeds stay as they are.
status=0
"$fuzzers/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds" || status=$?
if [[ $status -ne 0 ]]; then
  echo "fuzz.sh: $target found a fault; reproducer in $findings:" >&2
  ls -1 "$findings" >&2
fi
exit $status
