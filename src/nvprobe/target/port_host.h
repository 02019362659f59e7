// What a port operation may use of the driver that runs it: the adapter link, and a message box
// for the texts that name the failing function and step. Nothing else of the session.
#pragma once

#include <string_view>

#include "link/adapter_link.h"

namespace nvkit::nvprobe {

class PortHost {
 public:
  virtual AdapterLink& Link() = 0;
  // A message box with OK, shown the driver's way.
  virtual void ShowMessageOk(std::string_view text) = 0;

 protected:
  ~PortHost() = default;
};

}  // namespace nvkit::nvprobe
