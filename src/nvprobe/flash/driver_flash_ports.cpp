/*
 * Adapts the driver to the flash engine's target and host interfaces. Target operations go through
 * the driver's port-operation table. Overlapped routine starts and block sends go through an
 * OverlappedExchanges bound to the driver's link, and their failures are reported through
 * ReportPortFailure under port step names. Host calls reach the session's notify callback, project
 * record and debug state. FlashDownload and FullChipErase each build one adapter per call and hand
 * it to a FlashEngine as both target and host.
 */
#include "flash/driver_flash_ports.h"

#include <array>

#include "flash/flash_engine.h"
#include "frame/driver.h"
#include "link/commands.h"
#include "target/port_failure.h"
#include "target/port_operations.h"
#include "target/swd_memory.h"

namespace nvkit::nvprobe {

DriverFlashPorts::DriverFlashPorts(Driver& driver) : driver_(driver), overlapped_(driver.Link()) {}

int DriverFlashPorts::ReadMemory(uint32_t address, uint8_t* data, uint32_t count) {
  return driver_.Ports().readMemory(driver_, &address, data, count);
}

int DriverFlashPorts::WriteMemory(uint32_t address, const uint8_t* data, uint32_t count) {
  return driver_.Ports().writeMemory(driver_, &address, data, count);
}

int DriverFlashPorts::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count) {
  return driver_.Ports().writeBlock(driver_, address, data, count);
}

int DriverFlashPorts::RunRoutine(const RgARMCM& registers, uint32_t timeoutMs) {
  return driver_.Ports().runRoutine(driver_, &registers, timeoutMs);
}

FlashTarget::LinkTrouble DriverFlashPorts::LastTrouble() {
  const LinkFailure failure = driver_.Link().LastFailure();
  // A routine time-out is flagged so callers can tell it from other link failures.
  return LinkTrouble{failure.Text(), failure.step == LinkStep::kRoutineTimeout};
}

int DriverFlashPorts::RoutineResult(uint32_t& r0) {
  return driver_.Ports().routineResult(driver_, &r0);
}

bool DriverFlashPorts::WritesBesideRoutine() {
  // Writes beside a running routine are offered only with the SWD port table, and then only when
  // the link supports them.
  return &driver_.Ports() == &SwdPortOperations() && driver_.Link().WritesBesideRoutine();
}

// A failure shows the box a failed port operation shows, naming the step as the port would.
int DriverFlashPorts::StartRoutine(const RgARMCM& registers, uint32_t timeoutMs) {
  // Only r0–r3, r9, sp, lr, pc and xPSR are passed on; the other registers in `registers` are
  // dropped.
  const RoutineRegisters call{registers.r[0],  registers.r[1],  registers.r[2],
                              registers.r[3],  registers.r[9],  registers.r[13],
                              registers.r[14], registers.r[15], registers.xpsr};
  if (overlapped_.StartRoutine(call, timeoutMs)) return 0;
  return ReportPortFailure(driver_, "SWD_SysCallExec", "RunCommand");
}

int DriverFlashPorts::SendBlock(uint32_t address, const uint8_t* data, uint32_t count) {
  // A block is sent only as one transfer: a multiple of 4 bytes, at most kTransferBoundary, not
  // crossing a boundary; a block ending exactly on a boundary passes. Anything else returns
  // kPortFailed without a report.
  const bool oneTransfer = count % 4 == 0 && count <= kTransferBoundary &&
                           address % kTransferBoundary + count <= kTransferBoundary;
  if (!oneTransfer) return kPortFailed;
  if (overlapped_.SendWrite(address, data, count)) return 0;
  return ReportPortFailure(driver_, "SWD_WriteBlock", "New_MemOpt_WriteMemData", address);
}

int DriverFlashPorts::FinishRoutine(uint32_t& r0) {
  if (overlapped_.FinishRoutine(r0)) return 0;
  return ReportPortFailure(driver_, "SWD_SysCallExec", "RunCommand");
}

int DriverFlashPorts::FinishBlock() {
  if (overlapped_.FinishWrite()) return 0;
  return ReportPortFailure(driver_, "SWD_WriteBlock", "New_MemOpt_WriteMemData");
}

void DriverFlashPorts::OutputLine(std::string_view text) {
  driver_.OutputLine(text);
}

void DriverFlashPorts::ShowMessage(std::string_view text, std::string_view caption,
                                   uint32_t style) {
  driver_.ShowMessage(text, caption, style);
}

void DriverFlashPorts::Progress(const AgProgress& progress) {
  const AgNotifyFn notify = driver_.Session().notify;
  // The callback takes a non-const pointer, hence the const_cast; without a callback, progress is
  // dropped.
  if (notify != nullptr) notify(AG_NOTIFY_PROGRESS, const_cast<AgProgress*>(&progress));
}

const AgDownloadRange* DriverFlashPorts::NextRange(const AgDownloadRange* previous) {
  const AgNotifyFn notify = driver_.Session().notify;
  // Without a callback, the result is nullptr, as when no range is left.
  if (notify == nullptr) return nullptr;
  return reinterpret_cast<const AgDownloadRange*>(
      notify(AG_NOTIFY_NEXT_RANGE, const_cast<AgDownloadRange*>(previous)));
}

uint32_t DriverFlashPorts::Clock() {
  const AgProjectRecord* project = driver_.Session().project;
  // Returns 0 when the session has no project record.
  return project != nullptr ? project->clock : 0;
}

std::string ExpandIdePath(const AgDebugState* state, const std::string& path) {
  if (state == nullptr || state->expandPath == nullptr) return path;
  // The last byte is forced to 0 after expansion, so the result is terminated even if the callback
  // fills the whole buffer.
  std::array<char, AG_PATH_SIZE> expanded{};
  state->expandPath(1, path.c_str(), expanded.data());
  expanded.back() = '\0';
  return expanded.data();
}

std::string DriverFlashPorts::ExpandPath(const std::string& path) {
  return ExpandIdePath(driver_.Session().debugState, path);
}

// The reset leaves the core halted; the application runs only after a go.
int DriverFlashPorts::ResetAndRun() {
  if (driver_.ResetTarget() != 0) return 1;
  return Go(driver_.Link()) ? 0 : 1;
}

void DriverFlashPorts::RecordError(uint32_t code) {
  // Any recorded error also marks the session fatal.
  driver_.RecordError(code);
  driver_.SetFatal();
}

int32_t FlashDownload(Driver& driver) {
  DriverFlashPorts ports(driver);
  FlashEngine engine(ports, ports, driver.Options());
  return engine.FlashDownload();
}

int32_t FullChipErase(Driver& driver) {
  DriverFlashPorts ports(driver);
  FlashEngine engine(ports, ports, driver.Options());
  return engine.EraseFullChip();
}

}  // namespace nvkit::nvprobe
