#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given seconds each, starting from its seed
# corpus in tests/fuzz/corpus/<target>; inputs found on the way go to <build>/corpus/<target>.
# Fails on the first finding (a crash, a sanitizer report, a failed check, a slow input or one
# that takes too much memory); its input is kept as <build>/findings/<target>-crash-...
#   tests/fuzz/run.sh <build folder> <seconds per target>
set -euo pipefail
build="${1:?fuzz build folder}"
seconds="${2:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$build/findings"
for target in fuzz_stl fuzz_facets fuzz_params; do
  mkdir -p "$build/corpus/$target"
  echo "== $target: $seconds s"
  # Standard error of the target is closed (the readers' warnings); libFuzzer and the sanitizers
  # still report on their own copy of it.
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -max_len=8192 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "$here/corpus/$target"
done
echo "fuzz: every target ran $seconds s without a finding"
