#!/usr/bin/env bash
# Makes every picture in docs/pictures from the build, against simulators of its own, so the
# README's pictures show what this build draws and no developer's folders.
# Usage: scripts/pictures.sh [BUILD_DIR]   (default: build/default, already built)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build/default}"
bin="$build/bin"
out="$PWD/docs/pictures"
# A fixed, neutral place: the windows show the image's path.
work=/tmp/nvkit-pictures
rm -rf "$work"
mkdir -p "$work/shots" "$work/home"
export HOME="$work/home" QT_QPA_PLATFORM=offscreen
unset XDG_CONFIG_HOME
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

start_simulator() {
  "$bin/nvsim" --socket "$1" "${@:2}" >/dev/null &
  pids+=($!)
}

start_simulator "$work/cortexm.sock" --trace-units
# No options: the Flash Download page shows the algorithm a download uses by default.
NV_VHID_SOCKET="$work/cortexm.sock" "$bin/nvdebug" setup --page flash --screenshot "$out" >/dev/null

start_simulator "$work/mcs51.sock" --device probe-8051
NV_VHID_SOCKET="$work/mcs51.sock" "$bin/nvdebug" --target 8051 --options "-S1 -B115200 -O1536" \
  setup --screenshot "$out" >/dev/null

# A 64 KiB test image with a recognisable pattern; the same bytes every time.
for _ in $(seq 1 4096); do printf '\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff'; done \
  > "$work/station3.bin"
"$bin/UsbWriter" --chip NVM31x --file "$work/station3.bin" --screenshot "$work/shots" >/dev/null
cp "$work/shots/main-window.png" "$out/usbwriter-main-window.png"
ls -1 "$out"
