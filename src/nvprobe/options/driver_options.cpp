/*
 * Builds the default options, moving the algorithm RAM onto the project's on-chip RAM when the
 * project record gives a non-zero size.
 */
#include "options/driver_options.h"

#include <nvkit/agdi.h>

namespace nvkit::nvprobe {

DriverOptions DefaultOptions(const AgProjectRecord* project) {
  DriverOptions options;
  if (project != nullptr && project->onChipRamSize != 0) {
    options.algoRamStart = project->onChipRamStart;
    if (project->onChipRamSize < kDefaultAlgoRamSize) {
      options.algoRamSize = static_cast<uint16_t>(project->onChipRamSize);
    }
  }
  return options;
}

}  // namespace nvkit::nvprobe
