// The options string: the settings record as one line of text kept in the IDE's project.
#pragma once

#include <string>
#include <string_view>

#include "options/driver_options.h"

namespace nvkit::nvprobe {

// Resets every field to its default (with the project's RAM rule), takes the driver directory
// from `path` (up to and including its last separator) and reads the options in `text`.
// Never fails: malformed options are skipped and leave their defaults.
DriverOptions ParseOptions(std::string_view path, std::string_view text,
                           const AgProjectRecord* project);

// The whole record as an options string.
std::string WriteOptions(const DriverOptions& options);

}  // namespace nvkit::nvprobe
