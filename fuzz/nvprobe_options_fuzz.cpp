// The driver's options string, as the project file hands it over. Any text parses without harm.
// The first write normalises what was typed (an algorithm name that disagrees with its path, for
// one); from then on writing what was read gives the same text again, unless a free text (serial,
// device or algorithm name, path) itself holds a '-': the format has no quoting, so such a text
// can be taken for the start of an option.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "options/options_string.h"

namespace {

using namespace nvkit::nvprobe;

bool TextsHoldDash(const DriverOptions& options) {
  auto dash = [](const std::string& text) { return text.find('-') != std::string::npos; };
  if (dash(options.serialNumber)) return true;
  for (const ChainDevice& device : options.devices) {
    if (dash(device.name)) return true;
  }
  for (const FlashAlgoEntry& entry : options.algorithms) {
    if (dash(entry.fileName) || dash(entry.description) || dash(entry.path)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  constexpr std::string_view kDriverPath = "/opt/nvkit/lib/NVPROBE.so";
  // The project hands the text over as a C string: it ends at the first NUL.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  const DriverOptions normalised =
      ParseOptions(kDriverPath, WriteOptions(ParseOptions(kDriverPath, text, nullptr)), nullptr);
  const std::string written = WriteOptions(normalised);
  if (TextsHoldDash(normalised)) return 0;
  if (WriteOptions(ParseOptions(kDriverPath, written, nullptr)) != written) std::abort();
  return 0;
}
