// nvdebug's project file: what the IDE keeps in its project for the driver between runs, the
// options text and the "DLGUARM" window-position text. An INI file with one section.
#pragma once

#include <string>

namespace nvkit::host {

struct ProjectTexts {
  std::string options;
  std::string windowPositions;
};

// $XDG_CONFIG_HOME/nvkit/nvdebug-project.ini, else ~/.config/nvkit/nvdebug-project.ini.
std::string DefaultProjectPath();
// Missing file or keys read as empty texts.
ProjectTexts ReadProject(const std::string& path);
// False when the file could not be written.
bool WriteProject(const std::string& path, const ProjectTexts& texts);

}  // namespace nvkit::host
