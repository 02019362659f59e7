#include "frame/driver.h"

#include "settings/setup_sheet.h"

namespace nvkit::nvprobe {
namespace {

void NoWindowsToUpdate() {}

}  // namespace

Driver::Driver(AdapterPort& port, const HandOverFunctions& handOvers)
    : link_(port), ports_(&SwdPortOperations()), handOvers_(handOvers) {
  if (handOvers_.updateAll == nullptr) handOvers_.updateAll = NoWindowsToUpdate;
  windows_.SetSettingsCommand(handOvers_.debugSettings);
  exchange_.sheet = [this](DriverOptions& options, SheetPage page, bool throughCapability) {
    return ShowSetupSheet(*this, options, page, throughCapability);
  };
  link_.CloseAdapter();
}

Driver::~Driver() {
  link_.CloseAdapter();
}

EntryGuard::EntryGuard(Driver& driver) : driver_(driver) {
  driver_.entryMutex_.lock();
  if (driver_.guardDepth_++ == 0) driver_.Session().errorPending = false;
}

EntryGuard::~EntryGuard() {
  if (driver_.guardDepth_ == 1) driver_.FinishGuardedCall();
  --driver_.guardDepth_;
  driver_.entryMutex_.unlock();
}

}  // namespace nvkit::nvprobe
