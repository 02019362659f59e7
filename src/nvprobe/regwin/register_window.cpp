/*
 * Connects the register window to the driver. RegisterWindow owns the group and item tables and
 * the display copy, and Describe hands pointers to them to the IDE, which AnnounceRegisterWindow
 * sends through the session's notify callback. RegisterWindowDisplay answers queries, refills the
 * display copy on refresh, and formats single items from it. RegisterWindowChange applies an edit
 * to freshly read registers and writes the affected block back. Both entry points hold the entry
 * mutex and do nothing once the driver is fatal.
 */
#include "regwin/register_window.h"

#include "frame/driver.h"
#include "regwin/register_edit.h"
#include "target/cached_memory.h"
#include "target/register_cache.h"
#include "target/stack_pointers.h"

namespace nvkit::nvprobe {
namespace {

constexpr int32_t kQueryAnswer = 0x40000000;
constexpr int32_t kRefreshRefused = 1;

// The FPU block is filled only when the window was built with an FPU.
uint64_t BlocksMask(const RegisterWindow& window) {
  return window.HasFpu() ? kMaskAllCore | kMaskFpu : kMaskAllCore;
}

// Fills the register cache and copies it into the display copy; 0 or the fill's status.
uint32_t FillDisplayCopy(Driver& driver) {
  // When the fill fails, the display copy keeps its earlier contents.
  RegisterWindow& window = driver.RegisterView();
  const uint32_t status = FillRegisters(driver, BlocksMask(window));
  if (status != 0) return status;
  window.Copy().core = driver.Registers().core;
  window.Copy().fpu = driver.Registers().fpu;
  return 0;
}

// Without a debug state the conversion is null, and the Sec item then shows empty text.
CyclesToSeconds Conversion(Driver& driver) {
  const AgDebugState* state = driver.Session().debugState;
  return state != nullptr ? state->cyclesToSeconds : nullptr;
}

// Probes ApplyEdit on a throwaway copy with a zero value, so which items are editable is decided
// only by ApplyEdit. Rejected items then cost no register read and leave the real copy alone.
bool TakesEdit(uint16_t number) {
  DisplayCopy scratch;
  return ApplyEdit(number, AgValue{}, scratch).has_value();
}

}  // namespace

// The description handed to the IDE points into groups_ and items_, so these vectors must not be
// resized after Describe.
RegisterWindow::RegisterWindow(CoreType core, bool fpu)
    : fpu_(fpu), groups_(RegisterGroups(fpu)), items_(RegisterItems(core, fpu)) {}

// description_ is a member, so the returned pointer stays valid for as long as this window lives.
AgRegisterWindow* RegisterWindow::Describe(AgRegisterDisplayFn display, AgRegisterChangeFn change) {
  description_ = AgRegisterWindow{static_cast<uint32_t>(groups_.size()),
                                  static_cast<uint32_t>(items_.size()),
                                  groups_.data(),
                                  items_.data(),
                                  display,
                                  change};
  return &description_;
}

void AnnounceRegisterWindow(Driver& driver) {
  const AgNotifyFn notify = driver.Session().notify;
  const HandOverFunctions& functions = driver.HandOvers();
  // Without a notify callback or a display hand-over the IDE is never told about the window.
  if (notify == nullptr || functions.registerDisplay == nullptr) return;
  notify(AG_NOTIFY_REGISTER_WINDOW,
         driver.RegisterView().Describe(functions.registerDisplay, functions.registerChange));
}

int32_t RegisterWindowDisplay(Driver& driver, AgRegisterItem* item, uint32_t request) {
  SessionLock lock(driver.EntryMutex());
  if (driver.Fatal()) return 0;
  switch (request & AG_REGWIN_REQUEST_MASK) {
    case AG_REGWIN_QUERY:
      return kQueryAnswer;
    case AG_REGWIN_REFRESH: {
      // Registers cannot be read while the target runs; the display keeps what it showed.
      if (TargetRunning(driver)) return kRefreshRefused;
      const uint32_t status = FillDisplayCopy(driver);
      driver.CloseIfFatal();
      return static_cast<int32_t>(status);
    }
    default:
      // Any other request formats a single item; `refreshed` is cleared first so FormatItem sets
      // it only when the item needs redrawing.
      if (item == nullptr) return 0;
      item->refreshed = 0;
      FormatItem(*item, driver.RegisterView().Copy(), Conversion(driver));
      return 0;
  }
}

int32_t RegisterWindowChange(Driver& driver, AgRegisterItem* item, const AgValue* value) {
  SessionLock lock(driver.EntryMutex());
  // Returns 1 only when the write back succeeds, and 0 for every rejected or failed edit.
  if (driver.Fatal() || TargetRunning(driver) || item == nullptr || value == nullptr) return 0;
  if (!TakesEdit(item->number)) return 0;
  // The edit goes onto the registers as the target holds them, so a display copy older than the
  // target's registers never writes stale values back.
  if (FillDisplayCopy(driver) != 0) {
    driver.CloseIfFatal();
    return 0;
  }
  DisplayCopy& copy = driver.RegisterView().Copy();
  // The core block as read, before the edit, is kept for AlignStackPointers to compare against the
  // edited one.
  const RgARMCM before = copy.core;
  // ApplyEdit has a value here because TakesEdit accepted the same item number.
  const RegisterEdit edit = *ApplyEdit(item->number, *value, copy);
  uint32_t status = 0;
  // Only the block the edit touched is written, limited to the edit's mask; core edits first pass
  // through AlignStackPointers.
  if (edit.fpuBlock) {
    status = WriteRegisters(driver, nullptr, &copy.fpu, edit.mask);
  } else {
    AlignStackPointers(copy.core, before);
    status = WriteRegisters(driver, &copy.core, nullptr, edit.mask);
  }
  driver.CloseIfFatal();
  return status == 0 ? 1 : 0;
}

}  // namespace nvkit::nvprobe
