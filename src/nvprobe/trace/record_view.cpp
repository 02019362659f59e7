/*
 * Formats trace records into the Trace Records window's columns and pages through the records the
 * view shows. Reload filters the host's buffer through Shows into shown_, a list of buffer
 * indices, then reapplies first_ through MoveTo. Page, Key, MoveBy and the scroll-bar methods all
 * work on first_, the position in shown_ of the top row.
 */
#include "trace/record_view.h"

#include <fmt/format.h>

#include <algorithm>

namespace nvkit::nvprobe {
namespace {

constexpr const char* kHexSample = "DDDDDDDDH";

// Exception records carry the entry, exit or return function in their data word.
const char* ExceptionKind(uint32_t function) {
  switch (function) {
    case kExceptionEntered:
      return "Exception Entry";
    case kExceptionExited:
      return "Exception Exit";
    case kExceptionReturned:
      return "Exception Return";
    default:
      return "Exception";
  }
}

const char* KindText(const TraceRecord& record) {
  switch (record.kind) {
    case kTraceCounterEvent:
      return "Counter Event";
    case kTraceException:
      return ExceptionKind(record.data);
    case kTracePcSample:
      return "PC Sample";
    case kTraceDataRead:
      return "Data Read";
    case kTraceDataWrite:
      return "Data Write";
    case kTraceItmEvent:
      return "ITM Event";
    default:
      return "Unknown";
  }
}

// Eight upper-case hex digits followed by H; for example, 0x1F shows as 0000001FH. Empty when the
// record does not carry the field.
std::string Hex(uint32_t value, bool carried) {
  return carried ? fmt::format("{:08X}H", value) : std::string();
}

std::string Flag(uint8_t set) {
  return set != 0 ? "X" : "";
}

}  // namespace

const std::array<TraceColumn, kRecordColumnCount> kRecordColumns{{
    {"Type", "Exception Return", true},
    {"Ovf", "Ovf", false},
    {"Num", "8888", false},
    {"Address", kHexSample, false},
    {"Data", kHexSample, false},
    {"PC", kHexSample, false},
    {"Dly", "Dly", false},
    {"Cycles", "8888888888888", false},
    {"Time[s]", "88888.88888888", false},
}};

std::array<std::string, kRecordColumnCount> RecordTexts(const TraceRecord& record, double seconds) {
  // Address and data show only for data reads and writes, and data also for ITM events; the PC of
  // a data record shows only when it is nonzero.
  const bool data = record.kind == kTraceDataRead || record.kind == kTraceDataWrite;
  const bool numbered = record.kind == kTraceException || record.kind == kTraceItmEvent ||
                        record.kind == kTraceCounterEvent;
  const bool pc = record.kind == kTracePcSample || (data && record.pc != 0);
  return {
      KindText(record),
      Flag(record.overflow),
      numbered ? fmt::format("{}", record.number) : std::string(),
      Hex(record.address, data),
      Hex(record.data, data || record.kind == kTraceItmEvent),
      Hex(record.pc, pc),
      Flag(record.delayed),
      fmt::format("{}", record.cycles),
      fmt::format("{:.8f}", seconds),
  };
}

void RecordView::Reload(TraceWindowHost& host) {
  shown_.clear();
  const std::size_t count = host.RecordCount();
  for (std::size_t index = 0; index < count; ++index) {
    if (Shows(host.Record(index).kind)) shown_.push_back(index);
  }
  MoveTo(first_);
}

std::vector<std::size_t> RecordView::Page() const {
  // Both ends are clamped to shown_.size(), so a first_ past the end gives an empty page rather
  // than an invalid range.
  const std::size_t end = std::min(first_ + kRecordPageRows, shown_.size());
  return {shown_.begin() + static_cast<std::ptrdiff_t>(std::min(first_, end)),
          shown_.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::size_t RecordView::LastFirst() const {
  // The first_ that puts the last record on the page's last row; 0 when every record fits on one
  // page.
  return Count() > kRecordPageRows ? Count() - kRecordPageRows : 0;
}

void RecordView::MoveBy(int direction, std::size_t rows) {
  if (direction < 0) {
    // Clamped at 0 so that the unsigned first_ cannot wrap.
    MoveTo(first_ > rows ? first_ - rows : 0);
  } else if (direction > 0) {
    MoveTo(first_ + rows);
  }
}

bool RecordView::Key(RecordKey key, std::size_t selectedRow) {
  // The number of rows on the current page; selectedRow counts from the top of the page.
  const std::size_t lastRow = std::min(Count() - first_, kRecordPageRows);
  const bool atTop = selectedRow == 0;
  const bool atBottom = lastRow == 0 || selectedRow + 1 >= lastRow;
  switch (key) {
    case RecordKey::kHome:
      MoveTo(0);
      return true;
    case RecordKey::kEnd:
      MoveTo(LastFirst());
      return true;
    case RecordKey::kUp:
      // Up, Down and the page keys scroll only when the selection sits at the page's edge, and
      // they return whether it was at that edge.
      if (atTop) MoveBy(-1, 1);
      return atTop;
    case RecordKey::kDown:
      if (atBottom) MoveBy(1, 1);
      return atBottom;
    case RecordKey::kPageUp:
      if (atTop) MoveBy(-1, kRecordPageStep);
      return atTop;
    case RecordKey::kPageDown:
      if (atBottom) MoveBy(1, kRecordPageStep);
      return atBottom;
  }
  return false;
}

int RecordView::ScrollMaximum() const {
  // When Scaled, the bar has the fixed range kRecordScrollRange, and positions map proportionally
  // onto 0..LastFirst().
  return static_cast<int>(Scaled() ? kRecordScrollRange : LastFirst());
}

int RecordView::ScrollPosition() const {
  if (!Scaled()) return static_cast<int>(first_);
  // For example, first_ 500 with a LastFirst() of 1000 maps to half of kRecordScrollRange.
  return static_cast<int>(first_ * kRecordScrollRange / LastFirst());
}

void RecordView::Thumb(int position) {
  // Negative positions count as 0; a scaled position maps back as at * LastFirst() /
  // kRecordScrollRange.
  const std::size_t at = static_cast<std::size_t>(std::max(position, 0));
  MoveTo(Scaled() ? at * LastFirst() / kRecordScrollRange : at);
}

}  // namespace nvkit::nvprobe
