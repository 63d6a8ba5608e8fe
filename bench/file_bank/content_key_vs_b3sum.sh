#!/bin/sh
# Content key MB/s against `b3sum --num-threads 1` on the same file (target: ratio >= 0.9).
# Usage: bench/file_bank/content_key_vs_b3sum.sh [build dir] [file]
set -eu
build=${1:-build}
file=${2:-${TMPDIR:-/tmp}/ondrel-content-key-bench.bin}
if [ ! -f "$file" ]; then head -c 1073741824 /dev/urandom > "$file"; fi
size=$(stat -c %s "$file")
cat "$file" > /dev/null  # warm the page cache for both
start=$(date +%s.%N); b3sum --num-threads 1 "$file" > /dev/null; end=$(date +%s.%N)
b3=$(echo "$size / ($end - $start) / 1000000" | bc -l)
ours=$(ONDREL_BENCH_FILE="$file" "$build/bench/content_key_bench" --benchmark_filter=BM_ContentKeyOfFile \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_ContentKeyOfFile/ {print $6 / 1000000}')
printf 'b3sum: %.0f MB/s  content key: %.0f MB/s  ratio: %.2f\n' "$b3" "$ours" "$(echo "$ours / $b3" | bc -l)"
