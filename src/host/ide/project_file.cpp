/*
 * Keeps per-driver options and window-position texts in an INI file: ProjectSection picks the
 * section from the driver's file name, ReadProject loads both keys, and WriteProject creates the
 * folder and saves both back.
 */
#include "ide/project_file.h"

#include <nvkit/agdi.h>

#include <cstdlib>
#include <filesystem>

#include "platform/ini_profile.h"
#include "platform/paths.h"

namespace nvkit::host {
namespace {

constexpr const char* kOptionsKey = "Options";

}  // namespace

std::string DefaultProjectPath() {
  std::string folder;
  // An unset or empty variable falls through; with neither XDG_CONFIG_HOME nor HOME set the
  // platform's temp folder is used.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config) {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    folder = platform::JoinPath(home, ".config");
  } else {
    folder = platform::TempFolder();
  }
  return platform::JoinPath(platform::JoinPath(folder, "nvkit"), "nvdebug-project.ini");
}

std::string ProjectSection(std::string_view driverPath) {
  const std::string name = std::filesystem::path(driverPath).stem().string();
  // stem drops folder and extension, so "drivers/NVPROBE51.dll" gives "NVPROBE51"; a path with no
  // file name falls back to "NVPROBE".
  return name.empty() ? "NVPROBE" : name;
}

ProjectTexts ReadProject(const std::string& path, std::string_view section) {
  ProjectTexts texts;
  // Both reads are capped at AG_OPTIONS_SIZE and default to "".
  texts.options = platform::IniReadString(path, section, kOptionsKey, "", AG_OPTIONS_SIZE);
  texts.windowPositions =
      platform::IniReadString(path, section, AG_WINDOW_TEXT_NAME, "", AG_OPTIONS_SIZE);
  return texts;
}

bool WriteProject(const std::string& path, const ProjectTexts& texts, std::string_view section) {
  std::error_code ignored;
  const std::string folder = platform::ParentPath(path);
  // A folder that cannot be created is ignored here and shows up as a failed write; the second key
  // is written only when the first succeeded.
  if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  return platform::IniWriteString(path, section, kOptionsKey, texts.options) &&
         platform::IniWriteString(path, section, AG_WINDOW_TEXT_NAME, texts.windowPositions);
}

}  // namespace nvkit::host
