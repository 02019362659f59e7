/*
 * Stores registry-style string values in an INI file. Each call works out the file path anew from
 * the environment and turns the root and key path into a section name, then reads or writes
 * through the INI helpers.
 */
#include "platform/registry.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/ini_profile.h"
#include "platform/paths.h"

namespace nvkit::platform {

namespace {

std::string NonEmptyEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr) ? std::string(value) : std::string();
}

// "ROOT\key\path" with the key path's trailing separators dropped.
std::string SectionFor(std::string_view root, std::string_view keyPath) {
  while (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
  while (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
  // Leading and trailing backslashes are dropped first, so root "HKCU" with "\Software\X\" gives
  // "HKCU\Software\X", and an empty key path gives just the root.
  std::string section(root);
  if (!keyPath.empty()) section.append("\\").append(keyPath);
  return section;
}

}  // namespace

std::string RegistryFilePath() {
  if (std::string path = NonEmptyEnvironment("NVKIT_REGISTRY"); !path.empty()) return path;
  if (std::string config = NonEmptyEnvironment("XDG_CONFIG_HOME"); !config.empty()) {
    return JoinPath(JoinPath(config, "nvkit"), "registry.ini");
  }
  // An unset or empty HOME falls back to the current folder, giving ./.config/nvkit/registry.ini.
  const std::string home = NonEmptyEnvironment("HOME");
  return JoinPath(JoinPath(JoinPath(home.empty() ? "." : home, ".config"), "nvkit"),
                  "registry.ini");
}

std::optional<std::string> RegistryReadString(std::string_view root, std::string_view keyPath,
                                              std::string_view valueName) {
  return IniFindString(RegistryFilePath(), SectionFor(root, keyPath), valueName);
}

bool RegistryWriteString(std::string_view root, std::string_view keyPath,
                         std::string_view valueName, std::string_view value) {
  const std::string file = RegistryFilePath();
  const std::string folder = ParentPath(file);
  if (!folder.empty()) {
    std::error_code ignored;
    // A failure to create the folder is not reported here; the result of the write alone decides
    // the return value.
    std::filesystem::create_directories(folder, ignored);
  }
  return IniWriteString(file, SectionFor(root, keyPath), valueName, value);
}

}  // namespace nvkit::platform
