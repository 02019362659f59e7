// The Event Counters window's rules: which DWT event counters traceFlags enables, where they
// are, what each field shows, and which fields a refresh rewrites.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trace/trace_window_host.h"

namespace nvkit::nvprobe {

struct EventCounter {
  const char* label;    // the field's caption
  int fieldId;          // control identifiers of the window
  int zeroButtonId;     // its "0" button
  uint32_t enableFlag;  // traceFlags bit that enables the counter
  uint32_t dwtOffset;   // the counter register, from the DWT base
};

// In DWT register order: CPI, exception overhead, sleep, load-store unit, folded instructions.
inline constexpr std::array<EventCounter, kDwtEventCounterCount> kEventCounters{{
    {"CPICNT:", 1320, 1325, 0x020, 8},
    {"EXCCNT:", 1321, 1326, 0x040, 12},
    {"SLEEPCNT:", 1322, 1327, 0x080, 16},
    {"LSUCNT:", 1323, 1328, 0x100, 20},
    {"FOLDCNT:", 1324, 1329, 0x200, 24},
}};

struct CounterField {
  std::string text;      // "" for a disabled counter
  bool enabled = false;  // the "0" button
  bool operator==(const CounterField&) const = default;
};

// The value a counter shows: the register plus 256 for each overflow the trace counted.
std::string CounterText(uint32_t registerValue, uint32_t overflows);

// What the five fields show; remembers the last shown value of each so that a refresh rewrites
// only the fields that changed.
class EventCounterView {
 public:
  // Reads the enabled counters, only while trace is enabled (traceFlags bit 0); the indices of
  // the fields whose text or button changed (all of them with `force`, as when the window opens).
  // A counter that cannot be read keeps what it showed.
  std::vector<std::size_t> Refresh(TraceWindowHost& host, bool force);
  // The "0" button: writes 0 to the counter register, clears its overflow count and refreshes.
  // False when the write failed (the overflow count is then kept).
  bool Zero(TraceWindowHost& host, std::size_t counter, std::vector<std::size_t>& changed);

  const CounterField& Field(std::size_t counter) const { return fields_[counter]; }

 private:
  // The field's new content, or nothing when it cannot be read now.
  static std::optional<CounterField> Read(TraceWindowHost& host, std::size_t counter);

  std::array<CounterField, kDwtEventCounterCount> fields_{};
};

}  // namespace nvkit::nvprobe
