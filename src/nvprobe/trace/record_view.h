// The Trace Records window's rules: the record kinds its "Trace Mask" menu shows, the 20-row
// page over the records of those kinds, the keys and the scroll bar that move the page, and the
// column texts of a record.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/trace_buffer.h"
#include "trace/trace_columns.h"
#include "trace/trace_window_host.h"

namespace nvkit::nvprobe {

inline constexpr std::size_t kRecordPageRows = 20;
inline constexpr std::size_t kRecordPageStep = 19;
// Above this many records the scroll bar runs 0..1000 and is scaled to the record range.
inline constexpr std::size_t kRecordScrollRange = 1000;

struct TraceMaskItem {
  const char* text;
  uint16_t kind;  // a TraceRecordKind
};
// The "Trace Mask" menu in its order.
inline constexpr std::array<TraceMaskItem, 6> kTraceMaskItems{{
    {"Counter Events", kTraceCounterEvent},
    {"Exceptions", kTraceException},
    {"PC Samples", kTracePcSample},
    {"ITM Events", kTraceItmEvent},
    {"Data Reads", kTraceDataRead},
    {"Data Writes", kTraceDataWrite},
}};

inline constexpr std::size_t kRecordColumnCount = 9;
extern const std::array<TraceColumn, kRecordColumnCount> kRecordColumns;

// Exception records carry the exception's function in `data`.
enum TraceExceptionFunction : uint32_t {
  kExceptionEntered = 1,
  kExceptionExited = 2,
  kExceptionReturned = 3,
};

// The texts of one record: its kind ("Exception Return"), "X" in Ovf and Dly when set, the
// number in decimal, address, data and PC as "DDDDDDDDH" where the kind carries them, cycles in
// decimal and the time in seconds with eight decimals.
std::array<std::string, kRecordColumnCount> RecordTexts(const TraceRecord& record, double seconds);

enum class RecordKey { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

class RecordView {
 public:
  uint16_t Mask() const { return mask_; }
  bool Shows(uint16_t kind) const { return (mask_ & kind) != 0; }
  // Switches a kind on or off (a "Trace Mask" item).
  void ToggleKind(uint16_t kind) { mask_ ^= kind & kTraceAllKinds; }

  // Takes the buffer's records of the shown kinds; the page stays where it was as far as it can.
  void Reload(TraceWindowHost& host);
  std::size_t Count() const { return shown_.size(); }
  std::size_t First() const { return first_; }
  // The buffer indices of the page's records, at most 20.
  std::vector<std::size_t> Page() const;

  // A key with the selection on `selectedRow` of the page: true when it moved the page (Home and
  // End always do; the others only when the selection would leave the page).
  bool Key(RecordKey key, std::size_t selectedRow);
  // Scroll bar: its maximum, the thumb position of the page, line and page steps (-1 or +1), and
  // a thumb dragged to `position`.
  int ScrollMaximum() const;
  int ScrollPosition() const;
  void LineStep(int direction) { MoveBy(direction, 1); }
  void PageStep(int direction) { MoveBy(direction, kRecordPageStep); }
  void Thumb(int position);

 private:
  std::size_t LastFirst() const;
  void MoveTo(std::size_t first) { first_ = std::min(first, LastFirst()); }
  void MoveBy(int direction, std::size_t rows);
  bool Scaled() const { return Count() > kRecordScrollRange; }

  uint16_t mask_ = kTraceAllKinds;
  std::vector<std::size_t> shown_;
  std::size_t first_ = 0;
};

}  // namespace nvkit::nvprobe
