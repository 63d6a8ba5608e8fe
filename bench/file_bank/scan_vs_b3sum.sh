#!/bin/sh
# Scan with sidecar presence check of 100,000 small files against `b3sum --num-threads 1` over the same
# tree (both on a warm page cache). The benchmark makes the tree on its first run.
# Usage: bench/file_bank/scan_vs_b3sum.sh [build dir] [benchmark folder]
set -eu
build=${1:-build}
dir=${2:-${TMPDIR:-/tmp}/ondrel-scan-bench}
scan_ms=$(ONDREL_SCAN_BENCH_DIR="$dir" "$build/bench/scan_presence_bench" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ScanWithPresenceCheck/ {print $3}')
[ -n "$scan_ms" ] || { echo "the scan benchmark gave no time" >&2; exit 1; }
total=0
for run in 1 2 3; do
  start=$(date +%s.%N)
  find "$dir/tree" -type f -print0 | xargs -0 b3sum --num-threads 1 > /dev/null
  end=$(date +%s.%N)
  total=$(echo "$total + ($end - $start) * 1000" | bc -l)
done
b3_ms=$(echo "$total / 3" | bc -l)
printf 'scan + presence check: %.0f ms  find | xargs b3sum: %.0f ms  ratio (scan / b3sum): %.2f\n' \
  "$scan_ms" "$b3_ms" "$(echo "$scan_ms / $b3_ms" | bc -l)"
