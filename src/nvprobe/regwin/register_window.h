// The register window the driver describes to the IDE after a connect (notification 3): its
// tables, the display copy, and the display and change functions the IDE calls.
#pragma once

#include <nvkit/agdi.h>

#include <vector>

#include "regwin/register_layout.h"
#include "regwin/register_values.h"

namespace nvkit::nvprobe {

class Driver;

class RegisterWindow {
 public:
  // The driver never learns the core type, so it shows the default layout without an FPU.
  explicit RegisterWindow(CoreType core = CoreType::kDefault, bool fpu = false);
  RegisterWindow(const RegisterWindow&) = delete;
  RegisterWindow& operator=(const RegisterWindow&) = delete;

  // The description record handed to the IDE; it points into this object.
  AgRegisterWindow* Describe(AgRegisterDisplayFn display, AgRegisterChangeFn change);
  DisplayCopy& Copy() { return copy_; }
  bool HasFpu() const { return fpu_; }
  std::vector<AgRegisterItem>& Items() { return items_; }

 private:
  bool fpu_;
  std::vector<AgRegisterGroup> groups_;
  std::vector<AgRegisterItem> items_;
  DisplayCopy copy_;
  AgRegisterWindow description_{};
};

// End of connect: hands the description to the IDE through its notification function.
void AnnounceRegisterWindow(Driver& driver);
// The display function: by the request's top four bits, a query (answered 0x40000000), a refresh
// of the display copy from the target (the fill's result), or formatting `item`.
int32_t RegisterWindowDisplay(Driver& driver, AgRegisterItem* item, uint32_t request);
// The change function: 1 when the edit reached the target, 0 when refused (fatal flag, target
// running, an item that takes no edit) or when the write failed.
int32_t RegisterWindowChange(Driver& driver, AgRegisterItem* item, const AgValue* value);

}  // namespace nvkit::nvprobe
