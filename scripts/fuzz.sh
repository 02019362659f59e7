#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs each for SECONDS (default 60)
# on a working copy of its seed corpus. A crash, leak, sanitizer report or time-out stops the run
# with the reproducer in build/fuzz/findings/<target>/. Non-zero on any finding.
# With --cpu, SECONDS is CPU time rather than wall time: on a loaded machine a target still gets
# its full share of work, however long that takes.
# Usage: scripts/fuzz.sh [--cpu] [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
clock=wall
if [ "${1:-}" = --cpu ]; then
  clock=cpu
  shift
fi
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

# CPU seconds (user + system) the process has used so far.
cpu_seconds() {
  local fields
  read -r -a fields <"/proc/$1/stat" 2>/dev/null || { echo 0; return; }
  # Fields 14 and 15 count clock ticks; the name in field 2 holds no spaces here.
  echo $(((fields[13] + fields[14]) / $(getconf CLK_TCK)))
}

# Interrupts the fuzzer once it has used `seconds` of CPU; libFuzzer then prints its final stats
# and leaves with its interrupt code.
run_for_cpu_time() {
  "$@" &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [ "$(cpu_seconds "$pid")" -ge "$seconds" ]; then
      kill -INT "$pid"
      break
    fi
    sleep 2
  done
  local code=0
  wait "$pid" || code=$?
  [ "$code" -eq 0 ] || [ "$code" -eq "$interrupted" ]
}

interrupted=72
# libFuzzer's time-out per input is wall time; a target starved of CPU gets more room.
timeout=10
[ "$clock" = cpu ] && timeout=60
# Targets that read files write each input to a scratch file; in memory that costs no disk I/O.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
status=0
for target in "${targets[@]}"; do
  work="build/fuzz/corpus/$target"
  findings="build/fuzz/findings/$target"
  mkdir -p "$work" "$findings"
  cp -n "fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
  log="build/fuzz/$target.log"
  command=("$bin/$target" "$work" -timeout="$timeout" -rss_limit_mb=2048 -artifact_prefix="$findings/"
    -print_final_stats=1 -interrupted_exit_code="$interrupted")
  if [ "$clock" = cpu ]; then
    run_for_cpu_time "${command[@]}" >"$log" 2>&1 && ok=1 || ok=0
  else
    "${command[@]}" -max_total_time="$seconds" >"$log" 2>&1 && ok=1 || ok=0
  fi
  if [ "$ok" = 1 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $target: ${runs:-?} runs in ${seconds} s ($clock), no finding"
  else
    echo "fuzz: $target: FINDING (log $log, reproducer in $findings/)" >&2
    grep -m3 -E 'ERROR|runtime error|==[0-9]+==' "$log" >&2 || tail -5 "$log" >&2
    status=1
  fi
done
exit $status
