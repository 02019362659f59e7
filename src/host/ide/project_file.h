// nvdebug's project file: what the IDE keeps in its project for the driver between runs, the
// options text and the "DLGUARM" window-position text. An INI file with one section per driver;
// every other byte of the file (other keys and sections, comments) is kept as it was.
#pragma once

#include <string>
#include <string_view>

namespace nvkit::host {

struct ProjectTexts {
  std::string options;
  std::string windowPositions;
};

// $XDG_CONFIG_HOME/nvkit/nvdebug-project.ini, else ~/.config/nvkit/nvdebug-project.ini.
std::string DefaultProjectPath();
// The project's section for a driver: its file name without folder and extension ("NVPROBE").
std::string ProjectSection(std::string_view driverPath);
// Missing file or keys read as empty texts.
ProjectTexts ReadProject(const std::string& path, std::string_view section = "NVPROBE");
// False when the file could not be written.
bool WriteProject(const std::string& path, const ProjectTexts& texts,
                  std::string_view section = "NVPROBE");

}  // namespace nvkit::host
