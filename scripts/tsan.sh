#!/usr/bin/env bash
# The suites whose code runs threads, built and run under ThreadSanitizer: HID bus and platform,
# NvxHidCtrlLib, NVPROBE memory access and run control, the simulated Cortex-M and 8051 running
# on their own threads, the 8051 run control, the UsbWriter worker and usbwriter-cli --parallel,
# nvdebug's GDB server, nvdebug session's input, watchdog and interrupt threads, and nvdebug run's
# and rtt's stop, RTT and input threads. Only their
# targets are built, and of the larger suites only the tests that start threads run, so it adds
# little to a CI run. Programs the tests start (nvsim, nvdebug, usbwriter-cli) are built with
# ThreadSanitizer too; a report from any of them fails the run. Usage: scripts/tsan.sh (after scripts/test.sh has set the machine up).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# suite[:gtest filter]
runs=(
  hid_platform_tests
  nvx_hid_tests
  nvprobe_memory_e2e_tests
  nvprobe_run_e2e_tests
  "nvprobe_flash_e2e_tests:FlashDownloadTest.*:*FlashDownloadAlgorithmTest*"
  "nvkit_cortexm_tests:FirmwareTest.*"
  "nvprobe51_tests:Run51.*:BreakpointLimit51.*"
  "usbwriter_core_tests:ProgrammingRun.*:*/RunRefusal.*:*/RunFault.*/NVU101_Erase:*/RunFault.*/NVU101_LastBlock"
  "usbwriter_cli_tests:UsbwriterProgram.*"
  nvdebug_gdbserver_tests
  "nvprobe_e2e_tests:*NvdebugSession*"
  "nvdebug_program_output_tests:RunOnSimulator.*:ProgramOutput.*:AttachedToRunningProgram.*"
)
suites=()
for run in "${runs[@]}"; do suites+=("${run%%:*}"); done
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target "${suites[@]}"

reports="$(mktemp -d "${TMPDIR:-/tmp}/nvkit-tsan.XXXXXX")"
trap 'rm -rf "$reports"' EXIT
# Every process writes its reports into the folder, so those of child programs are seen as well.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$reports/report"
export NVKIT_MSGBOX_ANSWER=default
# Kernels with 32 bits of mmap randomisation place mappings where this ThreadSanitizer does not
# expect them; setarch -R turns the randomisation off for the run.
launch=()
if command -v setarch >/dev/null && [[ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ]]; then
  launch=(setarch "$(uname -m)" -R)
fi
status=0
for run in "${runs[@]}"; do
  suite="${run%%:*}"
  filter="*"
  [[ "$run" == *:* ]] && filter="${run#*:}"
  echo "tsan: $suite ($filter)"
  "${launch[@]}" "build/tsan/bin/$suite" --gtest_brief=1 "--gtest_filter=$filter" || status=1
  if compgen -G "$reports/report*" >/dev/null; then
    cat "$reports"/report* >&2
    rm -f "$reports"/report*
    status=1
  fi
done
exit "$status"
