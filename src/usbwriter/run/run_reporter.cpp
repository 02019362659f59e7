/*
 * Maps each run status to the text shown for it; a value outside the four named statuses gives an
 * empty view.
 */
#include "usbwriter/run/run_reporter.h"

namespace nvkit::usbwriter::run {

std::string_view RunStatusText(RunStatus status) {
  switch (status) {
    case RunStatus::kChipErasing:
      return "Chip Erasing";
    case RunStatus::kProgramming:
      return "Programming";
    case RunStatus::kIspProgram:
      return "ISP Program";
    case RunStatus::kDataVerifying:
      return "Data Verifying";
  }
  return {};
}

}  // namespace nvkit::usbwriter::run
