/*
 * Builds a simulated Cortex-M target, wraps a simulated probe for it in a recording device on a
 * virtual HID bus listening on a socket unique to this object, and publishes that socket through
 * NV_VHID_SOCKET before the driver is made. The driver's message boxes go to a scripted sink and
 * its posted window messages to a host window, whose handler sorts them into output lines, serial
 * records and session-closed counts. Init runs a dispatch under the entry guard and then pumps
 * that window, so messages posted during the call are seen before it returns. The destructor
 * undoes the setup in reverse.
 */
#include "driver_on_simulator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "frame/hand_overs_of.h"
#include "frame/init_dispatch.h"
#include "frame/memory_access.h"
#include "link/adapter_link.h"
#include "options/options_string.h"
#include "sim/probe/cortexm_probe.h"

namespace nvkit::e2e {
namespace {

// Every message the driver posts carries this number, because the constructor puts it into the
// session; OnWindowMessage ignores any other number.
constexpr uint32_t kDriverMessage = NV_WM_USER + 100;

// The functions the driver hands to the IDE reach the driver of the newest simulator.
DriverOnSimulator* gNewest = nullptr;
// The handed-over functions get no driver argument, so they find one through gNewest, which the
// constructor sets and the destructor clears; only the most recently built simulator is served.
nvprobe::Driver& NewestDriver() {
  return gNewest->Driver();
}

// The bus removes its socket when it stops.
std::string UniqueSocketPath() {
  // The pid separates test processes and the counter separates simulators built one after another
  // in one process, so no two buses share a socket path.
  static std::atomic<int> counter{0};
  return (std::filesystem::temp_directory_path() /
          fmt::format("nvkit-driver-e2e-{}-{}.sock", ::getpid(), counter++))
      .string();
}

}  // namespace

DriverOnSimulator::DriverOnSimulator(const SimulatorSetup& setup)
    : window_([this](const platform::WindowMessage& message) { return OnWindowMessage(message); }) {
  sim::CortexMConfig config;
  config.ramBase = kRamBase;
  config.ramSize = kRamSize;
  config.traceUnits = setup.traceUnits;
  config.flashTiming = setup.flashTiming;
  config.wornSector = setup.wornSector;
  std::string error;
  target_ = sim::CortexMTarget::Create(config, error);
  // On failure the constructor stops here with no bus and no driver; the destructor checks bus_
  // and target_ before touching them.
  if (!target_) {
    ADD_FAILURE() << "target: " << error;
    return;
  }
  sim::ProbeConfig probe;
  probe.firmwareMajor = setup.firmwareMajor;
  probe.firmwareMinor = setup.firmwareMinor;
  probe.hardwareVersion = setup.hardwareVersion;
  probe.idCode = setup.idCode;
  probe.writesBesideRoutine = setup.writesBesideRoutine;
  auto recorder =
      std::make_unique<RecordingDevice>(std::make_unique<sim::CortexMProbe>(probe, target_));
  // The raw pointer is kept before the bus takes ownership of the recorder, so tests can still
  // read what the adapter received.
  recorder_ = recorder.get();
  sim::BusOptions busOptions;
  busOptions.usbTiming = setup.usbTiming;
  const std::string socket = UniqueSocketPath();
  bus_ = std::make_unique<sim::VirtualHidBus>(socket, busOptions);
  bus_->AddDevice(std::move(recorder));
  if (!bus_->Start(&error)) ADD_FAILURE() << "bus: " << error;
  // The path is published only after the bus has started, with overwrite set, and the destructor
  // unsets it again.
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);

  // The previous sink is kept so the destructor can put it back; until then every box the driver
  // shows lands in boxes_.
  previousSink_ = platform::SetMessageBoxSink(&boxes_);
  driver_ = std::make_unique<nvprobe::Driver>(port_, nvprobe::HandOversOf<NewestDriver>());
  gNewest = this;
  // The driver's options come from the setup's text, so an empty string gives the parser's
  // defaults.
  driver_->Options() = nvprobe::ParseOptions("", setup.options, nullptr);
  debugState_.flags = setup.debugStateFlags;
  nvprobe::SessionState& session = driver_->Session();
  // The session gets pointers to this object's window, debug state and program counter, so these
  // must outlive the driver; the destructor resets the driver first.
  session.mainWindow = window_.Handle();
  session.messageNumber = kDriverMessage;
  session.debugState = &debugState_;
  session.pcVariable = &pc_;
}

DriverOnSimulator::~DriverOnSimulator() {
  // The driver goes before the bus, so the adapter port never outlives the bus it talks to; the
  // target is halted only after the bus has stopped.
  if (gNewest == this) gNewest = nullptr;
  driver_.reset();
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
  platform::SetMessageBoxSink(previousSink_);
  unsetenv("NV_VHID_SOCKET");
}

int32_t DriverOnSimulator::Init(uint32_t code, void* argument) {
  int32_t result = 0;
  {
    nvprobe::EntryGuard guard(*driver_);
    result = nvprobe::DispatchInit(*driver_, code, argument);
  }
  // Pumping happens after the guard's scope ends, so handlers run on this thread without holding
  // the entry-point lock.
  Pump();
  return result;
}

int32_t DriverOnSimulator::Connect() {
  return Init(AG_GROUP_CONNECT);
}

std::vector<uint8_t> DriverOnSimulator::Ram() {
  std::vector<uint8_t> ram(kRamSize);
  EXPECT_TRUE(target_->ReadMemory(kRamBase, ram));
  return ram;
}

void DriverOnSimulator::AddFault(sim::ReportKind kind, uint32_t nth, sim::FaultAction action) {
  sim::FaultRule rule;
  rule.kind = kind;
  rule.nth = nth;
  rule.action = action;
  bus_->AddFault(rule);
}

void DriverOnSimulator::AddFault(const BusFault& fault, uint32_t nth) {
  sim::FaultRule rule;
  rule.kind = fault.kind;
  rule.nth = nth;
  rule.action = fault.action;
  rule.delayMs = fault.delayMs;
  bus_->AddFault(rule);
}

void DriverOnSimulator::AddCommandFault(const BusFault& fault, uint16_t code) {
  sim::FaultRule rule;
  rule.kind = fault.kind;
  rule.action = fault.action;
  rule.delayMs = fault.delayMs;
  // The code goes into the prefix low byte first: code 0x0102 matches requests starting 0x02,
  // 0x01.
  rule.requestPrefix = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8)};
  bus_->AddFault(rule);
}

bool WaitUntilRunning(DriverOnSimulator& sim) {
  // Bounded at 20 seconds so a run loop that never starts fails the test instead of hanging it;
  // the loop yields rather than sleeps.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    if (sim.Driver().Session().running && !sim.Target().IsHalted()) return true;
    std::this_thread::yield();
  }
  return false;
}

std::vector<BusFault> BusFaults() {
  using sim::FaultAction;
  using sim::ReportKind;
  // Past the reply time-out, and within the wait for its late arrival that follows.
  const uint32_t kPastTheTimeOutMs = nvprobe::kReplyTimeoutMs + nvprobe::kLateReplyWaitMs / 2;
  // One entry per fault action; the name is what PrintTo and PhaseFaultName show in test names.
  return {{"Drop", ReportKind::Output, FaultAction::Drop, 0},
          {"DelayPastTimeOut", ReportKind::Input, FaultAction::Delay, kPastTheTimeOutMs},
          {"Corrupt", ReportKind::Input, FaultAction::Corrupt, 0},
          {"Refuse", ReportKind::Output, FaultAction::Refuse, 0},
          {"StopAnswering", ReportKind::Output, FaultAction::StopAnswering, 0},
          {"Disconnect", ReportKind::Output, FaultAction::Disconnect, 0}};
}

void PrintTo(const BusFault& fault, std::ostream* out) {
  *out << fault.name;
}

std::vector<std::string> DriverOnSimulator::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : boxes_.Boxes()) texts.push_back(box.text);
  return texts;
}

intptr_t DriverOnSimulator::OnWindowMessage(const platform::WindowMessage& message) {
  // Any other message number gets 0 and is not counted.
  if (message.message != kDriverMessage) return 0;
  // The wParam says what lParam points to; only output lines carry text.
  switch (message.wParam) {
    case AG_WPARAM_SESSION_CLOSED:
      ++closedMessages_;
      break;
    case AG_WPARAM_OUTPUT:
    case AG_WPARAM_OUTPUT_DOWNLOAD:
      // Building a std::string copies the text at delivery; a zero lParam is skipped instead of
      // dereferenced.
      if (message.lParam != 0) lines_.emplace_back(reinterpret_cast<const char*>(message.lParam));
      break;
    case AG_WPARAM_SERIAL1:
    case AG_WPARAM_SERIAL2:
      if (message.lParam != 0) {
        serial_.push_back(
            {message.wParam, *reinterpret_cast<const AgSerialRecord*>(message.lParam)});
      }
      break;
    default:
      // A wParam outside the known kinds fails the current test, so a new kind sent by the driver
      // cannot pass unnoticed.
      ADD_FAILURE() << "window message with unknown wParam " << message.wParam;
      break;
  }
  return 0;
}

MemoryResult ReadMemory(nvprobe::Driver& driver, uint32_t type, uint32_t address, uint32_t count) {
  MemoryResult read;
  // The buffer is sized and zeroed to count before the call, and only range.address is filled in;
  // the result keeps whatever MemoryAccess left in the range and the bytes.
  read.bytes.assign(count, 0);
  read.range.address = address;
  read.result = nvprobe::MemoryAccess(driver, type, read.bytes.data(), &read.range, count);
  return read;
}

MemoryResult WriteMemory(nvprobe::Driver& driver, uint32_t type, uint32_t address,
                         std::vector<uint8_t> bytes) {
  MemoryResult written;
  // The bytes are moved into the result first, so the call writes from the same buffer the caller
  // gets back, and the count is that buffer's size.
  written.bytes = std::move(bytes);
  written.range.address = address;
  written.result = nvprobe::MemoryAccess(driver, type, written.bytes.data(), &written.range,
                                         static_cast<uint32_t>(written.bytes.size()));
  return written;
}

}  // namespace nvkit::e2e
