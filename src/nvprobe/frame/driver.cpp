#include "frame/driver.h"

#include <fmt/format.h>
#include <unistd.h>

namespace nvkit::nvprobe {

Driver::Driver(AdapterPort& port)
    : link_(port),
      ports_(&SwdPortOperations()),
      mutexName_(fmt::format("NVPROBE:Com_mtx#{}", static_cast<int>(getpid()))) {
  link_.SetMessageSink([this](const std::string& text) { ShowMessageOk(text); });
  link_.CloseAdapter();
}

Driver::~Driver() {
  link_.CloseAdapter();
}

}  // namespace nvkit::nvprobe
