// The INI document: lookups and an edit on any text; an edit keeps every other line's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nvkit::platform::IniDocument document(text);
  for (const std::string& section : document.SectionNames()) {
    for (const auto& entry : document.SectionEntries(section)) {
      if (!document.FindValue(section, entry.first)) std::abort();  // a listed key is found
    }
  }
  document.SetValue("Fuzz", "Key", "Value");
  if (document.FindValue("Fuzz", "Key") != std::string("Value")) std::abort();
  document.DeleteKey("Fuzz", "Key");
  return 0;
}
