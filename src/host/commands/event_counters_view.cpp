/*
 * Lays out the driver's event counter fields as caption-aligned lines and prints them;
 * PrintEventCounters returns 1 when the session gives no counters, and 0 otherwise, even with
 * trace off.
 */
#include "commands/event_counters_view.h"

#include <fmt/format.h>

namespace nvkit::host {
namespace {

// Wide enough for the longest caption, "SLEEPCNT:", and a blank.
constexpr std::size_t kCaptionColumn = 10;

}  // namespace

std::string EventCounterLines(
    const std::array<NvprobeEventCounter, NVPROBE_EVENT_COUNTERS>& fields) {
  std::string text;
  for (const NvprobeEventCounter& field : fields) {
    // A field with an empty value prints its caption alone; otherwise the caption is padded to 10
    // columns, so "CPICNT:" (7 characters) is followed by 3 blanks, then the value.
    text += field.value[0] == '\0'
                ? fmt::format("{}\n", field.label)
                : fmt::format("{:<{}}{}\n", field.label, kCaptionColumn, field.value);
  }
  return text;
}

int PrintEventCounters(IdeSession& session) {
  std::array<NvprobeEventCounter, NVPROBE_EVENT_COUNTERS> fields{};
  bool traceEnabled = false;
  if (!session.EventCounters(fields, traceEnabled)) {
    fmt::print(stderr, "nvdebug: the driver has no event counters\n");
    return 1;
  }
  fmt::print("{}", EventCounterLines(fields));
  if (!traceEnabled) {
    fmt::print(stderr,
               "nvdebug: trace is off (traceFlags bit 0 clear): the counters are not read\n");
  }
  return 0;
}

}  // namespace nvkit::host
