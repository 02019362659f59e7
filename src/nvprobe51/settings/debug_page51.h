// What the setup sheet's Debug page shows, gathered each time the page becomes active: the
// adapter's versions, the chip table's version text and one row naming the chip. The pages open
// and query the adapter themselves, also during a debug session (the busy flag keeps their
// exchanges apart from the session's).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {

// One row of the list: "IDCODE" and "Device Name".
struct DebugPageRow {
  std::string idCode;
  std::string deviceName;
  bool operator==(const DebugPageRow&) const = default;
};

// Edits without a value keep the text they had.
struct DebugPageContent {
  std::optional<std::string> serialNumber;     // control 5008: the chip table's version text
  std::optional<std::string> hardwareVersion;  // 5009: "V%d"
  std::optional<std::string> firmwareVersion;  // 5010: "V%02d.%02d"
  std::vector<DebugPageRow> rows;              // list 5020
};

DebugPageContent QueryDebugPage(Driver51& driver);

}  // namespace nvkit::nvprobe51
