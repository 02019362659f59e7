/*
 * Plays the IDE's part for a loaded driver. The constructor fills the project, target-link and
 * debug-state records the driver reads; HandOver passes the menu, main window, callbacks,
 * breakpoint list and PC; and the remaining calls each wrap driver exports. After most calls Pump
 * delivers the window messages the driver posted, which carry its output lines and session-closed
 * notices. The driver calls back through static functions that reach the live session through a
 * file-level pointer, and OnNotify and OnService answer its message boxes, range fetches,
 * progress, status lines, window texts and option changes.
 */
#include "ide/ide_session.h"

#include <cstring>

namespace nvkit::host {
namespace {

// The driver's callbacks carry no context, so they reach the session through this pointer, set by
// the constructor and cleared by the destructor.
IdeSession* gSession = nullptr;

void CopyText(char* destination, std::size_t size, const std::string& text) {
  // Truncates to size - 1 bytes so the terminator always fits; for example a 300-character text in
  // a 256-byte field keeps 255 characters.
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = '\0';
}

// Some hand-over items take a number rather than a pointer, passed in the pointer-sized argument.
void* ItemArgument(uintptr_t value) {
  return reinterpret_cast<void*>(value);
}

// "U $": the IDE's refresh of its code window at the PC. nvdebug has no code window, so the line
// would only stand in the user's output without meaning.
bool RefreshesCodeWindow(std::string_view command) {
  // Trailing spaces and newlines are stripped first, so "U $\n" and "u $ " both count as the
  // refresh.
  while (!command.empty() && (command.back() == '\n' || command.back() == ' ')) {
    command.remove_suffix(1);
  }
  return command == "U $" || command == "u $";
}

}  // namespace

IdeSession::IdeSession(const DriverExports& driver, const SessionSettings& settings,
                       platform::MessageBoxSink& boxes, OutputSink output)
    : driver_(driver),
      boxes_(boxes),
      output_(std::move(output)),
      windowPositions_(settings.project.windowPositions),
      virtualRegisters_(settings.clock),
      window_([this](const platform::WindowMessage& message) { return OnWindowMessage(message); }) {
  CopyText(project_.path, sizeof(project_.path), settings.driverPath);
  CopyText(project_.options, sizeof(project_.options), settings.project.options);
  project_.onChipRamStart = settings.onChipRamStart;
  project_.onChipRamSize = settings.onChipRamSize;
  project_.clock = settings.clock;
  // The records are chained project to target link to debug state, so the driver reaches the debug
  // state, with its Service callback and virtual-register table, from the project record it
  // receives in OpenProject.
  project_.target = &target_;
  target_.debugState = &debugState_;
  debugState_.service = &IdeSession::Service;
  // The stand-in has a status line: it records what the driver shows there.
  debugState_.statusLine[0] = 1;
  debugState_.statusLine[1] = 1;
  debugState_.cycleClock = settings.clock;
  // The debug state points into virtualRegisters_' table, so that member must outlive every driver
  // call.
  debugState_.virtualRegisters = virtualRegisters_.Entries();
  debugState_.virtualRegisterCount = virtualRegisters_.Count();
  debugState_.findVirtualRegister = &IdeSession::FindVirtualRegister;
  debugState_.setVirtualRegister = &IdeSession::SetVirtualRegister;
  debugState_.watchVirtualRegister = &IdeSession::WatchVirtualRegister;
  if (settings.downloadOnly) debugState_.flags |= AG_STATE_DOWNLOAD_ONLY;
  gSession = this;
}

IdeSession::~IdeSession() {
  gSession = nullptr;
}

uint32_t IdeSession::Family() {
  return driver_.capability(AG_CAP_FAMILY, nullptr);
}

uint32_t IdeSession::OpenProject() {
  // One of the two enumeration exports is expected; the Cortex-M one is used when both exist.
  const EnumUvFn enumerate = driver_.enumArm7 != nullptr ? driver_.enumArm7 : driver_.enumUv351;
  const uint32_t family = enumerate(&project_, AG_ENUM_PROJECT);
  driver_.capability(AG_CAP_PROJECT, &project_);
  return family;
}

int32_t IdeSession::HandOver() {
  auto init = [this](uint32_t item, void* argument) {
    return driver_.init(AG_GROUP_HANDOVER | item, argument);
  };
  void (*updateAll)(void) = nullptr;
  // Addresses of members are handed over so the driver can fill them in; Menu() and
  // ProgramCounter() read menu_ and pc_ afterwards, and the session is not copyable, which keeps
  // those addresses fixed.
  init(AG_HANDOVER_MENU, &menu_);
  init(AG_HANDOVER_UPDATE_ALL, reinterpret_cast<void*>(&updateAll));
  init(AG_HANDOVER_MODELESS, &modeless_);
  init(AG_HANDOVER_MAIN_WINDOW, window_.Handle());
  init(AG_HANDOVER_MESSAGE_NUMBER, ItemArgument(kDriverMessage));
  init(AG_HANDOVER_NOTIFY, reinterpret_cast<void*>(&IdeSession::Notify));
  init(AG_HANDOVER_BREAKPOINTS, &breakpointHead_);
  init(AG_HANDOVER_PC, &pc_);
  // Only the probe-adapter item's result is returned; the results of the earlier hand-overs are
  // not checked.
  return init(AG_HANDOVER_PROBE_ADAPTER, nullptr);
}

int32_t IdeSession::Connect() {
  const int32_t result = driver_.init(AG_GROUP_CONNECT, nullptr);
  Pump();
  return result;
}

int32_t IdeSession::Feature(uint32_t item) {
  return driver_.init(AG_GROUP_FEATURE | item, nullptr);
}

void IdeSession::GoStep(uint32_t type, uint32_t count, uint32_t* address) {
  driver_.goStep(type, count, address);
  // A stop request is sent without a pump; every other go/step type delivers the driver's posted
  // messages afterwards.
  if (type != AG_GO_STOP) Pump();
}

uint32_t IdeSession::BreakpointInfo(uint32_t type, uint32_t address) {
  // The address goes by pointer to a local copy, so anything the driver writes there is not passed
  // back.
  const uint32_t result = driver_.bpInfo(type, &address);
  Pump();
  return result;
}

AgBreakpoint* IdeSession::BreakFunction(uint32_t type, AgBreakpoint* bp) {
  // As in BreakpointInfo, the driver sees a copy of bp->address, and the second argument is always
  // 0.
  uint32_t address = bp->address;
  AgBreakpoint* result = driver_.breakFunc(type, 0, &address, bp);
  Pump();
  return result;
}

bool IdeSession::ReadRegister(uint32_t index, uint32_t& value) {
  // Zero-initialised so a value the driver did not fill reads 0; any nonzero driver result counts
  // as a refusal.
  AgValue read{};
  const uint32_t result = driver_.regAcc(AG_REG_READ, index, &read);
  Pump();
  value = read.u32;
  return result == 0;
}

bool IdeSession::WriteRegister(uint32_t index, uint32_t value) {
  AgValue write{};
  write.u32 = value;
  const uint32_t result = driver_.regAcc(AG_REG_WRITE, index, &write);
  Pump();
  return result == 0;
}

uint32_t IdeSession::AccessMemory(uint32_t type, uint8_t* data, uint32_t count, AgMemRange& range) {
  const uint32_t result = driver_.memAcc(type, data, &range, count);
  Pump();
  return result;
}

bool IdeSession::ReadAllRegisters(RgARMCM& core) {
  const uint32_t result = driver_.allReg(AG_ALL_READ, &core);
  Pump();
  return result == 0;
}

bool IdeSession::WriteAllRegisters(const RgARMCM& core) {
  // The driver takes a non-const pointer, so the block is copied and the caller's stays as given.
  RgARMCM written = core;
  const uint32_t result = driver_.allReg(AG_ALL_WRITE, &written);
  Pump();
  return result == 0;
}

bool IdeSession::AdapterInfo(NvprobeAdapterInfo& info) {
  // A driver without this optional export gives false without a call; otherwise its nonzero answer
  // means success.
  return driver_.adapterInfo != nullptr && driver_.adapterInfo(&info) != 0;
}

bool IdeSession::ChipInfo51(Nvprobe51ChipInfo& info) {
  return driver_.chipInfo51 != nullptr && driver_.chipInfo51(&info) != 0;
}

bool IdeSession::DebugUnits(NvprobeDebugUnits& units) {
  return driver_.debugUnits != nullptr && driver_.debugUnits(&units) != 0;
}

bool IdeSession::EventCounters(std::array<NvprobeEventCounter, NVPROBE_EVENT_COUNTERS>& counters,
                               bool& traceEnabled) {
  // Here the driver's result means trace enabled, not success: the counters count as read whenever
  // the export exists.
  if (driver_.eventCounters == nullptr) return false;
  traceEnabled = driver_.eventCounters(counters.data()) != 0;
  return true;
}

void IdeSession::InvalidateCaches() {
  driver_.init(AG_GROUP_SESSION | AG_SESSION_INVALIDATE, nullptr);
  Pump();
}

int32_t IdeSession::Reset() {
  const int32_t result = driver_.init(AG_GROUP_SESSION | AG_SESSION_RESET, nullptr);
  Pump();
  return result;
}

int32_t IdeSession::FlashDownload() {
  // Prepare (the 8051 driver erases here; the Cortex-M driver answers 0), then download.
  int32_t result = driver_.init(AG_GROUP_HANDOVER | AG_HANDOVER_PREPARE_DOWNLOAD, nullptr);
  // The download runs only when prepare returns 0, so a failed prepare (the 8051 erase) returns
  // prepare's result.
  if (result == 0) result = driver_.init(AG_GROUP_HANDOVER | AG_HANDOVER_FLASH_DOWNLOAD, nullptr);
  Pump();
  return result;
}

// The range after `previous` (the first for NULL), or the end of the list.
const AgDownloadRange* IdeSession::NextRange(const AgDownloadRange* previous) const {
  // With three ranges, NULL gives ranges_[0], then [1], then [2]; after the last, or for a pointer
  // outside the vector, the zeroed endOfRanges_ marks the end. The driver holds pointers into
  // ranges_, so SetDownloadRanges must not run during a download.
  if (ranges_.empty()) return &endOfRanges_;
  if (previous == nullptr) return ranges_.data();
  const AgDownloadRange* last = ranges_.data() + ranges_.size() - 1;
  if (previous < ranges_.data() || previous >= last) return &endOfRanges_;
  return previous + 1;
}

int32_t IdeSession::RefreshRegisterWindow() {
  AgRegisterWindow* window = RegisterWindow();
  // Returns 1, not done, when the driver never described a register window or described one with
  // no items.
  if (window == nullptr || window->display == nullptr || window->itemCount == 0) return 1;
  // The refresh call gets the whole items array; only when it returns 0 is each item then passed
  // with code 0 to be formatted.
  const int32_t result = window->display(window->items, AG_REGWIN_REFRESH);
  if (result == 0) {
    for (uint32_t n = 0; n < window->itemCount; ++n) window->display(&window->items[n], 0);
  }
  Pump();
  return result;
}

int32_t IdeSession::ChangeRegisterItem(AgRegisterItem& item, const AgValue& value) {
  AgRegisterWindow* window = RegisterWindow();
  // Without a window or change function this returns 0, the same as the driver refusing the edit.
  if (window == nullptr || window->change == nullptr) return 0;
  const int32_t result = window->change(&item, &value);
  Pump();
  return result;
}

void IdeSession::RunMenuCommand(const AgMenuEntry& entry) {
  if (entry.command != nullptr) entry.command();
  Pump();
}

void IdeSession::EditVirtualRegister(AgVirtualRegister& reg, uint32_t value) {
  virtualRegisters_.Edit(reg, value);
  Pump();
}

void IdeSession::EndSession() {
  driver_.init(AG_GROUP_SESSION | AG_SESSION_END, nullptr);
  Pump();
}

void IdeSession::Pump() {
  window_.Pump();
}

ProjectTexts IdeSession::KeptTexts() const {
  // strnlen keeps the read inside the fixed options array even when the driver filled it without a
  // terminator.
  return ProjectTexts{
      std::string(project_.options, strnlen(project_.options, sizeof(project_.options))),
      windowPositions_};
}

intptr_t IdeSession::Notify(uint32_t code, void* argument) {
  // With no live session the callback does nothing and answers 0.
  return gSession != nullptr ? gSession->OnNotify(code, argument) : 0;
}

intptr_t IdeSession::Service(uint32_t code, void* argument) {
  return gSession != nullptr ? gSession->OnService(code, argument) : 0;
}

AgVirtualRegister* IdeSession::FindVirtualRegister(const char* name, uint32_t kind) {
  if (gSession == nullptr || name == nullptr) return nullptr;
  return gSession->virtualRegisters_.Find(name, kind);
}

void IdeSession::SetVirtualRegister(AgVirtualRegister* reg, const AgValue* value) {
  // Unlike VirtualRegisters::Edit, a set by the driver only stores the value and does not call the
  // watcher.
  if (reg != nullptr && value != nullptr) reg->value = *value;
}

void IdeSession::WatchVirtualRegister(AgVirtualRegister* reg, AgVirtualRegisterChangedFn onChange) {
  if (reg != nullptr) reg->onChange = onChange;
}

intptr_t IdeSession::OnNotify(uint32_t code, void* argument) {
  switch (code) {
    case AG_NOTIFY_REGISTER_WINDOW:
      if (argument != nullptr) {
        // The description is copied into the session; RegisterWindow() returns this copy from then
        // on.
        registerWindow_ = *static_cast<const AgRegisterWindow*>(argument);
        hasRegisterWindow_ = true;
      }
      return 0;
    case AG_NOTIFY_MESSAGE_BOX: {
      const auto* box = static_cast<const AgMessageBoxRequest*>(argument);
      // The diverted sink is loaded once, so a change from another thread applies to a whole box;
      // null text or caption becomes "".
      platform::MessageBoxSink* diverted = divertedBoxes_;
      return (diverted != nullptr ? *diverted : boxes_)
          .Show(box->text != nullptr ? box->text : "", box->caption != nullptr ? box->caption : "",
                box->style);
    }
    case AG_NOTIFY_DEBUG_STATE:
      // The driver receives the debug-state record's address as the return value.
      return reinterpret_cast<intptr_t>(&debugState_);
    case AG_NOTIFY_NEXT_RANGE:
      return reinterpret_cast<intptr_t>(NextRange(static_cast<AgDownloadRange*>(argument)));
    case AG_NOTIFY_PROGRESS:
      if (progress_ && argument != nullptr) progress_(*static_cast<const AgProgress*>(argument));
      return 0;
    case AG_NOTIFY_RUN_COMMAND:
      // Commands the driver runs are echoed as "> command" lines, except the code-window refresh.
      if (argument != nullptr && !RefreshesCodeWindow(static_cast<const char*>(argument))) {
        output_(std::string("> ") + static_cast<const char*>(argument));
      }
      return 0;
    default:
      return 0;
  }
}

intptr_t IdeSession::OnService(uint32_t code, void* argument) {
  switch (code) {
    case AG_SERVICE_GET_TEXT:
      if (argument == nullptr ||
          std::strcmp(static_cast<const char*>(argument), AG_WINDOW_TEXT_NAME) != 0) {
        return 0;
      }
      // Answers only for the window-position name; an empty text gives 0 rather than "", and the
      // pointer stays valid until windowPositions_ changes.
      return windowPositions_.empty() ? 0 : reinterpret_cast<intptr_t>(windowPositions_.c_str());
    case AG_SERVICE_PUT_TEXT: {
      const auto* named = static_cast<const AgNamedText*>(argument);
      if (named != nullptr && named->name != nullptr && named->text != nullptr &&
          std::strcmp(named->name, AG_WINDOW_TEXT_NAME) == 0) {
        // The driver's text replaces the stored one, which KeptTexts later returns for saving.
        windowPositions_ = named->text;
      }
      return 0;
    }
    case AG_SERVICE_STATUS_LINE:
      // A null text is recorded as an empty line, so StatusLines holds one entry per call.
      statusLines_.emplace_back(argument != nullptr ? static_cast<const char*>(argument) : "");
      return 0;
    case AG_SERVICE_OPTIONS_CHANGED: {
      const auto* changed = static_cast<const AgOptionsChanged*>(argument);
      if (changed != nullptr && changed->options != nullptr) {
        // Options changed by the driver go into the project record, truncated as the constructor's
        // copy is, and KeptTexts returns them.
        CopyText(project_.options, sizeof(project_.options), changed->options);
      }
      return 0;
    }
    default:
      return 0;
  }
}

intptr_t IdeSession::OnWindowMessage(const platform::WindowMessage& message) {
  // Only the message number handed over in HandOver reaches the switch; every other message
  // returns 0.
  if (message.message != kDriverMessage) return 0;
  switch (message.wParam) {
    case AG_WPARAM_OUTPUT:
    case AG_WPARAM_OUTPUT_DOWNLOAD:
      // lParam carries a pointer to the driver's text; 0 means there is no line.
      if (message.lParam != 0) output_(reinterpret_cast<const char*>(message.lParam));
      return 0;
    case AG_WPARAM_SESSION_CLOSED:
      // Counted for SessionClosedMessages().
      ++closedMessages_;
      return 0;
    default:
      return 0;
  }
}

}  // namespace nvkit::host
