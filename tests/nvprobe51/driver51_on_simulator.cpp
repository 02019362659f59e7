/*
 * Sets up a harness that runs the NVPROBE51 driver against a simulated 8051 chip and probe on a
 * virtual HID bus, and gives the tests small helpers for faults and memory access. The constructor
 * builds everything in one order: a temporary root with copied INI tables, then the target (with
 * an optional HEX program), then the probe and its command log on a started bus whose socket is
 * exported in NV_VHID_SOCKET, then the loaded library and driver, and last the hand-overs through
 * Init. Driver callbacks reach the instance through gCurrent in Notify, and posted window messages
 * reach it through OnWindowMessage. Both record into vectors that the tests inspect. The
 * destructor undoes this, starting with the driver.
 */
#include "driver51_on_simulator.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "frame/init_dispatch51.h"
#include "image/image.h"
#include "link/adapter_link51.h"
#include "sim/probe51/mcs51_probe.h"
#include "target/access_entry51.h"

namespace nvkit::nvprobe51::testing {
namespace {

// OnWindowMessage ignores every message number except this one, which is handed to the driver as
// its message number.
constexpr uint32_t kDriverMessage = NV_WM_USER + 100;
// Notify is handed over as a plain function pointer, so it reaches the live fixture through this
// global; only one fixture can receive callbacks at a time.
Driver51OnSimulator* gCurrent = nullptr;

// The pid and a process-wide counter keep paths apart across parallel test processes and
// successive fixtures, e.g. "nvkit-51-root-4242-0", then "-1".
std::filesystem::path UniquePath(const char* kind) {
  static std::atomic<int> counter{0};
  return std::filesystem::temp_directory_path() /
         fmt::format("nvkit-51-{}-{}-{}", kind, ::getpid(), counter++);
}

// The installation's data beside a root of our own.
void LayOutRoot(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path data = NVPROBE51_DATA_DIR;
  // copy_file with default options fails on an existing destination; the unique root guarantees
  // none exists.
  fs::create_directories(root / "C51" / "NVPROBE");
  fs::copy_file(data / "NVPROBE_C51.INI", root / "NVPROBE_C51.INI");
  fs::copy_file(data / "NVPROBE_C51_CUSTOM.INI", root / "NVPROBE_C51_CUSTOM.INI");
  fs::copy_file(data / "RegisterTable.ini", root / "C51" / "NVPROBE" / "RegisterTable.ini");
}

void LoadProgram(sim::mcs51::Mcs51Target& target, const std::string& path) {
  const image::ReadResult image = image::ReadImageFile(path, image::Format::kIntelHex);
  // ASSERT_TRUE only returns from LoadProgram, so the constructor continues even after a bad
  // image.
  ASSERT_TRUE(image) << image.error;
  for (const image::Segment& segment : image.image->segments) {
    ASSERT_TRUE(target.LoadFlash(segment.address, segment.bytes));
  }
}

}  // namespace

// Inserts at the front, so the driver walks breakpoints in reverse order of Add. unique_ptr keeps
// each node's address stable while entries_ grows.
AgBreakpoint& BreakpointList::Add(uint32_t address, uint32_t flags, uint32_t count) {
  auto entry = std::make_unique<AgBreakpoint>();
  entry->address = address;
  entry->flags = flags;
  entry->count = count;
  entry->next = head_;
  // Head() hands out &head_, so the driver sees later Add and Clear calls without a new hand-over.
  head_ = entry.get();
  entries_.push_back(std::move(entry));
  return *head_;
}

Driver51OnSimulator::Driver51OnSimulator(const Sim51Setup& setup)
    : root_(UniquePath("root")),
      window_([this](const platform::WindowMessage& message) { return OnWindowMessage(message); }) {
  LayOutRoot(root_);
  sim::mcs51::Mcs51Config chip;
  chip.breakpointLimit = setup.breakpointLimit;
  chip.flashTiming.chipErase = setup.chipErase;
  target_ = std::make_shared<sim::mcs51::Mcs51Target>(chip);
  if (!setup.program.empty()) LoadProgram(*target_, setup.program);
  sim::Probe51Config probe;
  probe.chipId = setup.chipId;
  probe.customerCode = setup.customerCode;
  probe.failReset = setup.failReset;
  probe.failErase = setup.failErase;
  logPath_ = root_ / "probe.log";
  log_ = std::make_unique<sim::probe::CommandLog>(logPath_);
  const std::string socket = UniquePath("bus").string() + ".sock";
  bus_ = std::make_unique<sim::VirtualHidBus>(socket, sim::BusOptions{});
  bus_->AddDevice(std::make_unique<sim::Mcs51Probe>(probe, target_, log_.get()));
  std::string error;
  // ADD_FAILURE is non-fatal; construction continues so the test reports every setup failure.
  if (!bus_->Start(&error)) ADD_FAILURE() << "bus: " << error;
  setenv("NV_VHID_SOCKET", socket.c_str(), 1);
  if (!library_.Load(setup.libraryPath)) ADD_FAILURE() << library_.Error();
  driver_ = std::make_unique<Driver51>(library_, root_.string(), setup.driverPath);
  // This is set before the Notify hand-over so that callbacks made during these Init calls already
  // find the fixture.
  gCurrent = this;
  Init(AG_GROUP_HANDOVER | AG_HANDOVER_MAIN_WINDOW, window_.Handle());
  Init(AG_GROUP_HANDOVER | AG_HANDOVER_MESSAGE_NUMBER,
       reinterpret_cast<void*>(uintptr_t{kDriverMessage}));
  Init(AG_GROUP_HANDOVER | AG_HANDOVER_NOTIFY, reinterpret_cast<void*>(&Notify));
  Init(AG_GROUP_HANDOVER | AG_HANDOVER_BREAKPOINTS, breakpoints_.Head());
  Init(AG_GROUP_HANDOVER | AG_HANDOVER_PC, &pc_);
}

Driver51OnSimulator::~Driver51OnSimulator() {
  // The driver goes first so that it cannot call Notify or use the bus while they are torn down.
  driver_.reset();
  gCurrent = nullptr;
  if (bus_) bus_->Stop();
  if (target_) target_->Halt();
  unsetenv("NV_VHID_SOCKET");
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(root_, ignored);
}

int32_t Driver51OnSimulator::Init(uint32_t code, void* argument) {
  const int32_t result = DispatchInit(*driver_, code, argument);
  // Delivers the messages posted during the call, so Lines() and SessionEnds() are current when
  // Init returns.
  Pump();
  return result;
}

bool Driver51OnSimulator::RunsPast(uint64_t instructions) {
  const uint64_t start = target_->InstructionCount();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polls every 1 ms for at most 20 s; with a start of 500 and instructions of 1000, it waits for
  // a count of 1500.
  while (target_->InstructionCount() < start + instructions) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool Driver51OnSimulator::StartAgain() {
  // Faults are cleared first so that both the session end and the reconnect run on a sound wire.
  bus_->ClearFaults();
  Init(AG_GROUP_SESSION | AG_SESSION_END);
  // Connect runs only when the adapter hand-over returns 0.
  return Init(AG_GROUP_HANDOVER | AG_HANDOVER_PROBE_ADAPTER) == 0 && Connect() == 0;
}

void Driver51OnSimulator::AddFault(sim::ReportKind kind, sim::FaultAction action, uint32_t nth) {
  sim::FaultRule rule;
  rule.kind = kind;
  rule.nth = nth;
  rule.action = action;
  bus_->AddFault(rule);
}

intptr_t Driver51OnSimulator::Notify(uint32_t code, void* argument) {
  if (gCurrent == nullptr) return 0;
  // This is checked before the null test because a null argument here asks for the first range.
  if (code == AG_NOTIFY_NEXT_RANGE) {
    return reinterpret_cast<intptr_t>(
        gCurrent->NextRange(static_cast<const AgDownloadRange*>(argument)));
  }
  if (argument == nullptr) return 0;
  switch (code) {
    case AG_NOTIFY_MESSAGE_BOX:
      gCurrent->boxes_.emplace_back(static_cast<const AgMessageBoxRequest*>(argument)->text);
      return 1;
    case AG_NOTIFY_RUN_COMMAND:
      gCurrent->commands_.emplace_back(static_cast<const char*>(argument));
      return 0;
    case AG_NOTIFY_PROGRESS:
      gCurrent->RecordProgress(*static_cast<const AgProgress*>(argument));
      return 0;
    case AG_NOTIFY_REGISTER_WINDOW:
      // The struct is copied, so Window() does not depend on the driver's storage.
      gCurrent->window51_ = *static_cast<const AgRegisterWindow*>(argument);
      gCurrent->hasWindow_ = true;
      return 0;
    default:
      return 0;
  }
}

intptr_t Driver51OnSimulator::OnWindowMessage(const platform::WindowMessage& message) {
  if (message.message != kDriverMessage) return 0;
  if (message.wParam == AG_WPARAM_SESSION_CLOSED) ++sessionEnds_;
  if ((message.wParam == AG_WPARAM_OUTPUT || message.wParam == AG_WPARAM_OUTPUT_DOWNLOAD) &&
      message.lParam != 0) {
    // lParam carries a C string that is copied at once. Lines and channels are pushed together, so
    // their indices match.
    lines_.emplace_back(reinterpret_cast<const char*>(message.lParam));
    lineChannels_.push_back(message.wParam);
  }
  return 0;
}

// The range after `previous` (the first for null), or the end of the list.
const AgDownloadRange* Driver51OnSimulator::NextRange(const AgDownloadRange* previous) const {
  // With three ranges: null gives ranges_[0], ranges_[0] gives ranges_[1], and ranges_[2] (the
  // last) or any foreign pointer gives the zeroed end marker.
  if (ranges_.empty()) return &endOfRanges_;
  if (previous == nullptr) return ranges_.data();
  const AgDownloadRange* last = ranges_.data() + ranges_.size() - 1;
  if (previous < ranges_.data() || previous >= last) return &endOfRanges_;
  return previous + 1;
}

void Driver51OnSimulator::RecordProgress(const AgProgress& progress) {
  switch (progress.job) {
    case AG_PROGRESS_START:
      progress_.push_back(fmt::format("start {}", progress.label));
      break;
    case AG_PROGRESS_SET_POSITION:
      progress_.push_back(fmt::format("position {}", progress.position));
      break;
    case AG_PROGRESS_CLOSE:
      progress_.push_back("end");
      break;
    default:
      // Jobs without a case are still recorded, by number.
      progress_.push_back(fmt::format("job {}", progress.job));
      break;
  }
}

std::vector<std::string> Driver51OnSimulator::ProbeCommands() const {
  std::ifstream in(logPath_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Drops everything up to the first "] "; lines without one are kept whole.
    const std::size_t stamp = line.find("] ");  // "[   seconds] "
    lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
  }
  return lines;
}

void PrintTo(const WireFault& fault, std::ostream* out) {
  *out << fault.name;
}

std::vector<WireFault> WireFaults() {
  using sim::FaultAction;
  using sim::ReportKind;
  // Multiplying before dividing keeps small time-outs from truncating to 0. A 1000 ms time-out
  // gives delays of 300 ms (harmless) and 1500 ms.
  return {{"RequestDropped", ReportKind::Output, FaultAction::Drop, false, 0},
          {"RequestCorrupted", ReportKind::Output, FaultAction::Corrupt, false, 0},
          {"RequestRefused", ReportKind::Output, FaultAction::Refuse, false, 0},
          {"ReplyDropped", ReportKind::Input, FaultAction::Drop, false, 0},
          {"ReplyCorrupted", ReportKind::Input, FaultAction::Corrupt, false, 0},
          {"ReplyDelayed", ReportKind::Input, FaultAction::Delay, true, kReplyTimeoutMs * 3 / 10},
          {"ReplyDelayedPastTimeOut", ReportKind::Input, FaultAction::Delay, false,
           kReplyTimeoutMs * 3 / 2},
          {"DeviceStopsAnswering", ReportKind::Output, FaultAction::StopAnswering, false, 0},
          {"DeviceDisconnects", ReportKind::Output, FaultAction::Disconnect, false, 0}};
}

sim::FaultRule RuleOf(const WireFault& fault, uint32_t nth) {
  sim::FaultRule rule;
  rule.kind = fault.kind;
  rule.action = fault.action;
  rule.nth = nth;
  // For non-delay faults this copies delayMs as 0.
  rule.delayMs = fault.delayMs;
  return rule;
}

Access51 Read51(Driver51& driver, uint32_t address, uint32_t count, uint32_t type) {
  Access51 access;
  // Bytes the driver does not write keep 0xEE, so a partial read shows up.
  access.bytes.assign(count, 0xEE);  // untouched bytes keep the mark
  access.range.address = address;
  // The range is passed by pointer, so the returned record holds whatever the driver wrote into
  // it.
  access.result = MemoryAccess(driver, type, access.bytes.data(), &access.range, count);
  return access;
}

Access51 Write51(Driver51& driver, uint32_t address, std::vector<uint8_t> bytes, uint32_t type) {
  Access51 access;
  access.bytes = std::move(bytes);
  access.range.address = address;
  access.result = MemoryAccess(driver, type, access.bytes.data(), &access.range,
                               static_cast<uint32_t>(access.bytes.size()));
  return access;
}

}  // namespace nvkit::nvprobe51::testing
