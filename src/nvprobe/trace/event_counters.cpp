/*
 * Builds the Event Counters window's fields from the DWT event counter registers, adding 256 for
 * each overflow the trace counted. Refresh reads each counter through Read and keeps the last
 * shown CounterField per counter, so it reports only the fields that changed. Zero writes a
 * counter register, clears its overflow count, and then refreshes.
 */
#include "trace/event_counters.h"

#include <fmt/format.h>

#include "options/driver_options.h"

namespace nvkit::nvprobe {

std::string CounterText(uint32_t registerValue, uint32_t overflows) {
  // The int64_t sum cannot wrap: a register value of 200 with 3 overflows shows as 968.
  return fmt::format("{}", int64_t{registerValue} + 256 * int64_t{overflows});
}

std::optional<CounterField> EventCounterView::Read(TraceWindowHost& host, std::size_t counter) {
  const EventCounter& described = kEventCounters[counter];
  // A disabled counter yields an empty, disabled field rather than nothing, so the next refresh
  // clears what it showed.
  if ((host.TraceFlags() & described.enableFlag) == 0) return CounterField{};
  const uint32_t base = host.DwtBase();
  uint32_t value = 0;
  if (base == 0 || host.ReadWord(base + described.dwtOffset, value) != 0) return std::nullopt;
  return CounterField{CounterText(value, host.CounterOverflows(counter)), true};
}

std::vector<std::size_t> EventCounterView::Refresh(TraceWindowHost& host, bool force) {
  std::vector<std::size_t> changed;
  if ((host.TraceFlags() & kTraceEnable) == 0) return changed;
  for (std::size_t counter = 0; counter < kEventCounters.size(); ++counter) {
    const std::optional<CounterField> field = Read(host, counter);
    if (field && *field != fields_[counter]) {
      fields_[counter] = *field;
      changed.push_back(counter);
    } else if (force) {
      changed.push_back(counter);
    }
  }
  return changed;
}

bool EventCounterView::Zero(TraceWindowHost& host, std::size_t counter,
                            std::vector<std::size_t>& changed) {
  const uint32_t base = host.DwtBase();
  if (counter >= kEventCounters.size() || base == 0) return false;
  const int status = host.WriteWord(base + kEventCounters[counter].dwtOffset, 0);
  if (status == 0) host.ClearCounterOverflows(counter);
  changed = Refresh(host, false);
  return status == 0;
}

}  // namespace nvkit::nvprobe
