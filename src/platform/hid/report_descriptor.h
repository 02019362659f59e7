// A HID report descriptor parser for what enumeration needs: the report lengths per direction,
// whether report IDs are used, and the top-level usage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace nvkit::platform::hid {

struct ReportLayout {
  // The longest report of each kind in bytes with the report-ID byte (also counted when the
  // device uses no report IDs, as Windows counts it); 0 when the device has no such report.
  uint16_t inputReportLength = 0;
  uint16_t outputReportLength = 0;
  uint16_t featureReportLength = 0;
  bool usesReportIds = false;
  uint16_t usagePage = 0;  // of the first top-level collection
  uint16_t usage = 0;
};

// Nothing for a malformed descriptor (a truncated item, Pop without Push, a report longer than
// a report can be).
std::optional<ReportLayout> ParseReportDescriptor(std::span<const uint8_t> descriptor);

}  // namespace nvkit::platform::hid
