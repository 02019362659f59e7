// The settings archive's entry names as paths below the target folder: whatever the name, what
// is accepted is a list of plain parts that, joined below a folder, stay inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "usbwriter/archive/entry_path.h"

namespace {

bool IsPlainPart(const std::string& part) {
  return !part.empty() && part != "." && part != ".." &&
         part.size() <= nvkit::usbwriter::archive::kMaxNameComponentBytes &&
         part.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  namespace archive = nvkit::usbwriter::archive;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto parts = archive::EntryComponents(name, why);
  archive::IsFolderEntry(name);
  if (!parts) {
    if (why.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  const std::filesystem::path root("/target/SettingFiles");
  std::filesystem::path joined = root;
  for (const std::string& part : *parts) {
    if (!IsPlainPart(part)) std::abort();
    joined /= part;
  }
  const std::filesystem::path inside = joined.lexically_normal().lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") std::abort();
  return 0;
}
