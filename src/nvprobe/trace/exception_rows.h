// The Exception Trace window's rules: its rows (the named system exceptions, then one row per
// external interrupt), their column texts and the sort orders of the column headers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/trace_buffer.h"
#include "trace/trace_columns.h"

namespace nvkit::nvprobe {

enum class ExceptionColumn {
  kNum,
  kName,
  kCount,
  kTotalTime,
  kMinTimeIn,
  kMaxTimeIn,
  kMinTimeOut,
  kMaxTimeOut,
  kFirstTime,
  kLastTime,
};
inline constexpr std::size_t kExceptionColumnCount = 10;
extern const std::array<TraceColumn, kExceptionColumnCount> kExceptionColumns;

struct ExceptionRow {
  uint32_t number = 0;
  std::string name;
  ExceptionStatistic statistic;
};

// The system exceptions that have a name, then "ExtIRQ 0".. for the external interrupts, in
// exception-number order; statistics missing from `statistics` show as never seen.
std::vector<ExceptionRow> ExceptionRows(const std::vector<ExceptionStatistic>& statistics,
                                        std::size_t externalInterrupts);
// "Num" and "Name" sort by exception number, ascending; the other columns by value, largest
// first (equal values keep exception-number order).
void SortExceptionRows(std::vector<ExceptionRow>& rows, ExceptionColumn column);
// The texts of one row: count in decimal, the four durations as milliseconds with three
// decimals ("12.345 ms"), first and last time as seconds with eight decimals; a time not yet
// seen (and every time of an exception never counted) is empty.
std::array<std::string, kExceptionColumnCount> ExceptionRowTexts(const ExceptionRow& row);

}  // namespace nvkit::nvprobe
