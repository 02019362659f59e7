/*
 * Finds the file that receives the driver registration. ReadMdkPath asks the platform registry
 * layer for the MDK folder, and ToolsIniPathFor turns that folder into the TOOLS.INI path in the
 * folder above it.
 */
#include "toolreg/mdk_location.h"

#include "platform/paths.h"
#include "platform/registry.h"

namespace nvkit::toolreg {

std::optional<std::string> ReadMdkPath() {
  return platform::RegistryReadString(kMdkRoot, kMdkKey, kMdkPathValue);
}

std::string ToolsIniPathFor(std::string_view mdkPath) {
  const std::size_t cut = platform::LastSeparator(mdkPath);
  const std::string_view folder =
      cut == std::string_view::npos ? std::string_view() : mdkPath.substr(0, cut + 1);
  return platform::ToNativeSeparators(std::string(folder) + "TOOLS.INI");
}

}  // namespace nvkit::toolreg
