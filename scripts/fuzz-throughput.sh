#!/usr/bin/env bash
# scripts/fuzz-throughput.sh [SECONDS] [TARGET...]: runs each libFuzzer
# target of Fuzz/ (all of them by default) alone on one processor for
# SECONDS (default 60) from a fresh copy of its committed seeds, one target
# after the other, and prints its executions per second as libFuzzer counts
# them. The processor is LIH_BENCH_CPU (default: the last one), so that a
# figure taken today and one taken after a change are measured the same way.
# The load of the machine is printed with each figure: on a shared machine
# compare repeated runs, not single ones.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
fuzzers="${LIH_FUZZER_DIR:-$root/build/fuzz/fuzzers}"
cpu="${LIH_BENCH_CPU:-$(($(nproc) - 1))}"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(sed -n 's/^lih_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' "$root/Fuzz/CMakeLists.txt")
fi
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
printf '%-16s %10s %12s  %s\n' target exec/s executions load
for target in "${targets[@]}"; do
  if [[ ! -x "$fuzzers/$target" ]]; then
    echo "fuzz-throughput: $fuzzers/$target is not built (cmake --build --preset fuzz)" >&2
    exit 2
  fi
  corpus="$scratch/$target"
  mkdir -p "$corpus"
  cp "$root/Fuzz/corpus/$target/." "$corpus" -r
  log="$scratch/$target.log"
  taskset -c "$cpu" "$fuzzers/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$scratch/" "$corpus" >"$log" 2>&1 || {
    echo "fuzz-throughput: $target stopped on a finding; its output:" >&2
    tail -20 "$log" >&2
    exit 1
  }
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  printf '%-16s %10s %12s  %s\n' "$target" "$rate" "$executions" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
done
