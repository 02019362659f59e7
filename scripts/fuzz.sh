#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS (default 60)
# on a working copy of its seed corpus. A crash, leak, sanitizer report or time-out stops the run
# with the reproducer in build/fuzz/findings/<target>/. Non-zero on any finding.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-60}"
shift || true
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin=build/fuzz/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find fuzz/corpus -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi
status=0
for target in "${targets[@]}"; do
  work="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  cp -n "fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
  log="build/fuzz/$target.log"
  if "$bin/$target" "$work" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} runs in ${seconds} s, no finding"
  else
    echo "fuzz: $target: FINDING (log $log, reproducer in $findings/)" >&2
    grep -m3 -E 'ERROR|runtime error|==[0-9]+==' "$log" >&2 || tail -5 "$log" >&2
    status=1
  fi
done
exit $status
