#include "settings/settings_exchange.h"

#include "frame/driver.h"
#include "options/options_string.h"

namespace nvkit::nvprobe {

void TakeProjectOptions(Driver& driver, const AgProjectRecord* project) {
  if (project == nullptr) return;
  const std::string_view path(project->path, strnlen(project->path, sizeof(project->path)));
  const std::string_view text(project->options,
                              strnlen(project->options, sizeof(project->options)));
  driver.Options() = ParseOptions(path, text, driver.Session().project);
}

uint32_t RunSetupDialog(Driver& driver, AgSetupRecord* record, uint32_t /*code*/) {
  if (record == nullptr) return 0;
  driver.Options() =
      ParseOptions(record->path != nullptr ? record->path : "",
                   record->options != nullptr ? record->options : "", driver.Session().project);
  // The settings sheet is not part of this build: the dialog ends as cancelled and the
  // options text stays as it was.
  return 0;
}

}  // namespace nvkit::nvprobe
