// The 8051 driver's options text: any text parses, reading nothing past it, and the text the
// driver writes reads back as the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/settings51.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace nvkit::nvprobe51;
  const Settings51 parsed =
      ParseSettings(std::string_view(reinterpret_cast<const char*>(data), size));
  if (ParseSettings(SettingsText(parsed)) != parsed) std::abort();
  return 0;
}
