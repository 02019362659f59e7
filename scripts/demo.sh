#!/usr/bin/env bash
# The main job on the simulator: set up, build, start nvsim (an NV-Probe with an emulated
# Cortex-M0 whose flash is blank) in the background, flash the blinky firmware into it with
# `nvdebug flash`, reset and run it, show that it runs (its RAM changes), break, step and watch
# it in an `nvdebug session`, and stop the simulator
# again - also when a step fails or the script is interrupted. At the end the simulator's flash
# array is compared with the firmware byte for byte.
# Usage: scripts/demo.sh [PROGRAM_FOLDER FIRMWARE_FOLDER]
#   Given the two folders (the bin folder of an installed package, say), nothing is set up or
#   built: nvsim and nvdebug come from PROGRAM_FOLDER, blinky.{hex,bin,elf} from FIRMWARE_FOLDER.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [[ $# -ge 2 ]]; then
  bin="$1"
  firmware_dir="$2"
else
  bash scripts/setup.sh
  cmake --preset default >/dev/null
  cmake --build --preset default --target nvsim nvdebug NVPROBE nvkit_fixtures
  bin=build/default/bin
  firmware_dir=build/default/fixtures/firmware
fi
firmware="$firmware_dir/blinky.hex"
firmware_bin="$firmware_dir/blinky.bin"
firmware_elf="$firmware_dir/blinky.elf"
work="$(mktemp -d "${TMPDIR:-/tmp}/nvkit-demo.XXXXXX")"
sim_pid=""

# Stops the simulator: SIGTERM, and SIGKILL when it has not ended within 5 s.
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$sim_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

socket="$work/nvsim.sock"
"$bin/nvsim" --exit-with-parent --socket "$socket" --flash-erase-us 2000 --flash-program-us 3 \
  --flash-image-out "$work/flash.bin" >"$work/nvsim.out" 2>"$work/nvsim.err" &
sim_pid=$!

# nvsim prints NV_VHID_SOCKET=<path> once its devices are on the bus.
for _ in $(seq 1 100); do
  grep -q '^NV_VHID_SOCKET=' "$work/nvsim.out" 2>/dev/null && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "demo: nvsim did not start:" >&2
    cat "$work/nvsim.err" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^NV_VHID_SOCKET=' "$work/nvsim.out"; then
  echo "demo: nvsim did not report its socket within 10 s" >&2
  exit 1
fi

nvdebug() { NV_VHID_SOCKET="$socket" "$bin/nvdebug" --project "$work/project.ini" "$@"; }

echo "demo: nvsim runs (pid $sim_pid), its flash is blank; nvdebug info:"
nvdebug info
echo "demo: flashing the blinky firmware, then reset and run:"
nvdebug flash "$firmware" --run
sleep 0.5
echo "demo: the firmware runs: its counters in RAM (loopCounter at 0x20000014) after 0.5 s:"
nvdebug read 0x20000000 32
echo "demo: flashing the same firmware again: unchanged sectors are skipped; then it runs 1.5 s:"
nvdebug flash "$firmware" --run --skip-unchanged
sleep 1.5
echo "demo: RAM now - the counters have moved on:"
nvdebug read 0x20000000 32

echo "demo: run control in one session: break at MarkProgress, go, registers, step 3, run to the"
echo "      third hit, a watchpoint on lastMarked:"
nvdebug session --elf "$firmware_elf" --run-timeout 10 <<'SESSION'
break MarkProgress
go
regs
step 3
delete all
break MarkProgress 3
go
read loopCounter 4
delete all
watch lastMarked 4 write
go
quit
SESSION

# nvsim writes its flash array out when it ends.
kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=""
expected="$work/expected.bin"
# Flash beyond the firmware keeps the erased value 0xFF.
used=$(stat -c %s "$firmware_bin")
{ cat "$firmware_bin"; head -c $((128 * 1024 - used)) /dev/zero | tr '\0' '\377'; } >"$expected"
if cmp -s "$expected" "$work/flash.bin"; then
  echo "demo: the simulator's flash holds the firmware byte for byte"
else
  echo "demo: the simulator's flash differs from the firmware" >&2
  exit 1
fi
echo "demo: done"
