// Opening the adapter, chip identification, connect, reset and the end of the session.
#include "chip/chip_tables.h"
#include "frame/driver51.h"
#include "frame/reset_error_dialog51.h"
#include "platform/message_box.h"

namespace nvkit::nvprobe51 {
namespace {

// Run through the IDE's notification function after a successful connect and after a reset, each
// time together with clearing the history count.
constexpr const char* kShowCodeAtPc = "U $\n";

}  // namespace

bool Driver51::OpenAdapter() {
  if (!link_.Open()) return false;
  adapterClosed_ = false;
  return true;
}

// Opens the link on each call, so it can also be used before connect; kChip needs both the
// customer code to fit the mode taken from the driver path and the table lookup to succeed.
Driver51::Identification Driver51::IdentifyChip() {
  if (!link_.Open()) return Identification::kNoAdapter;
  if (!link_.QueryAdapterInfo()) return Identification::kNoInformation;
  const ChipMode mode = ModeOfDriverPath(driverPath_);
  const AdapterInfo51 info = link_.Info();
  if (!CustomerCodeFitsMode(mode, info.customerCode) ||
      !LookupChip(root_, mode, info.chipId, info.customerCode, link_.ChipTable())) {
    return Identification::kNoChip;
  }
  return Identification::kChip;
}

int32_t Driver51::Connect() {
  link_.ClearFailure();
  if (IdentifyChip() != Identification::kChip) {
    ShowMessage("Not supported chip id!", platform::MB_OK);
    return 1;
  }
  // Clears bits 0 to 5 and sets bit 6, keeping any higher bits: 0x43 becomes 0x40, so a feature
  // query answers 1 for item 7 and 0 for items 1 to 6.
  features_ = (features_ & ~0x3Fu) | kFeaturesConnected;
  fatal_ = false;
  // A stop asked for as the last session ended must not end this session's first go at once.
  stopRequest_ = false;
  download_ = false;
  sessionEndPosted_ = false;
  attributes_.PrepareForConnect();
  // A failed connect or first status query closes the adapter and posts the session end; -1 keeps
  // this case apart from the 1 of an unsupported chip.
  if (!link_.SendConnect(link_.ChipTable().connectPayload) || !QueryStatus()) {
    fatal_ = true;
    CloseAdapter();
    PostSessionEnd();
    return -1;
  }
  BuildRegisterWindow();
  RunIdeCommand(kShowCodeAtPc);
  historyCount_ = 0;
  return 0;
}

void Driver51::EndSession() {
  download_ = false;
  fatal_ = true;
  if (project_ != nullptr) {
    const std::string text = SettingsText(settings_);
    // The settings text is cut to leave room for the terminator in the project's fixed options
    // field.
    const std::size_t length = std::min(text.size(), sizeof(project_->options) - 1);
    text.copy(project_->options, length);
    project_->options[length] = '\0';
  }
  CommonTail();
}

void Driver51::Reset() {
  // With the session alive but no main window handed over, a reset does nothing, not even the
  // common tail.
  if (!fatal_ && handovers_.mainWindow == nullptr) return;
  if (!fatal_) {
    if (!link_.SendCommand(command51::kReset)) {
      if (link_.ResetError()) ShowResetErrorDialog();
      fatal_ = true;
    }
    RunIdeCommand(kShowCodeAtPc);
    historyCount_ = 0;
    InvalidateRegisters();
  }
  CommonTail();
}

}  // namespace nvkit::nvprobe51
