#include "frame/driver.h"

namespace nvkit::nvprobe {
namespace {

void NoWindowsToUpdate() {}

}  // namespace

Driver::Driver(AdapterPort& port, UpdateAllFunction updateAll)
    : link_(port),
      ports_(&SwdPortOperations()),
      updateAll_(updateAll != nullptr ? updateAll : NoWindowsToUpdate) {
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
