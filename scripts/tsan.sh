#!/usr/bin/env bash
# The suites whose code runs threads (HID bus and platform, NvxHidCtrlLib, NVPROBE end to end),
# built and run under ThreadSanitizer. Only their targets are built, so it adds little to a CI
# run. Usage: scripts/tsan.sh (after scripts/test.sh has set the machine up).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
suites=(hid_platform_tests nvx_hid_tests nvprobe_memory_e2e_tests nvprobe_run_e2e_tests)
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target "${suites[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export NVKIT_MSGBOX_ANSWER=default
# Kernels with 32 bits of mmap randomisation place mappings where this ThreadSanitizer does not
# expect them; setarch -R turns the randomisation off for the run.
run=()
if command -v setarch >/dev/null && [[ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]]; then
  run=(setarch "$(uname -m)" -R)
fi
for suite in "${suites[@]}"; do
  echo "tsan: $suite"
  "${run[@]}" "build/tsan/bin/$suite" --gtest_brief=1
done
