#!/usr/bin/env bash
# The main job on the simulator: set up, build, start nvsim (an NV-Probe with an emulated
# Cortex-M0 running the blinky firmware) in the background, run `nvdebug info` against it and
# stop the simulator again - also when a step fails or the script is interrupted.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target nvsim nvdebug NVPROBE nvkit_fixtures

bin=build/default/bin
firmware=build/default/fixtures/firmware/blinky.hex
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
"$bin/nvsim" --exit-with-parent --socket "$socket" --load "$firmware" >"$work/nvsim.out" 2>"$work/nvsim.err" &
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

echo "demo: nvsim runs (pid $sim_pid); nvdebug info:"
NV_VHID_SOCKET="$socket" "$bin/nvdebug" --project "$work/project.ini" info
echo "demo: the first 32 bytes of target RAM, as the firmware left them when the debugger halted it:"
NV_VHID_SOCKET="$socket" "$bin/nvdebug" --project "$work/project.ini" read 0x20000000 32
echo "demo: done"
