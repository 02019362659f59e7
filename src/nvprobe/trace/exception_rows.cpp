/*
 * Builds the Exception Trace window's rows from per-exception statistics indexed by exception
 * number: the nine named system exceptions first, then one ExtIRQ row per external interrupt.
 * SortExceptionRows orders the rows by the value of one column, and ExceptionRowTexts formats each
 * column of a row. kExceptionColumns gives the captions and the sample texts.
 */
#include "trace/exception_rows.h"

#include <fmt/format.h>

#include <algorithm>

namespace nvkit::nvprobe {
namespace {

// Sample texts that size the duration and instant columns.
constexpr const char* kDuration = "999.999 ms";
constexpr const char* kInstant = "8888.88888888";

struct NamedException {
  uint32_t number;
  const char* name;
};
constexpr std::array<NamedException, 9> kSystemExceptions{{
    {2, "NMI"},
    {3, "HardFault"},
    {4, "MemManage"},
    {5, "BusFault"},
    {6, "UsageFault"},
    {11, "SVCall"},
    {12, "DbgMon"},
    {14, "PendSV"},
    {15, "SysTick"},
}};

ExceptionStatistic StatisticOf(const std::vector<ExceptionStatistic>& statistics,
                               std::size_t number) {
  // A number past the end of `statistics` gets a default statistic, which shows as never seen.
  return number < statistics.size() ? statistics[number] : ExceptionStatistic{};
}

// The value a column sorts on.
double SortValue(const ExceptionRow& row, ExceptionColumn column) {
  const ExceptionStatistic& s = row.statistic;
  switch (column) {
    case ExceptionColumn::kNum:
    case ExceptionColumn::kName:
      // Negated so that the descending sort used for every column lists lower exception numbers
      // first.
      return -static_cast<double>(row.number);
    case ExceptionColumn::kCount:
      return static_cast<double>(s.count);
    case ExceptionColumn::kTotalTime:
      return s.totalTime;
    case ExceptionColumn::kMinTimeIn:
      return s.minTimeIn;
    case ExceptionColumn::kMaxTimeIn:
      return s.maxTimeIn;
    case ExceptionColumn::kMinTimeOut:
      return s.minTimeOut;
    case ExceptionColumn::kMaxTimeOut:
      return s.maxTimeOut;
    case ExceptionColumn::kFirstTime:
      return s.firstTime;
    case ExceptionColumn::kLastTime:
      return s.lastTime;
  }
  // Reached only for a value outside the enum.
  return 0;
}

std::string Duration(double seconds, bool counted) {
  // A negative time counts as not yet seen and shows empty, as does every time of an exception
  // whose count is 0; 0.0123 s shows as "12.300 ms".
  return counted && seconds >= 0 ? fmt::format("{:.3f} ms", seconds * 1000.0) : std::string();
}

std::string Instant(double seconds, bool counted) {
  // For example, 1.5 s shows as "1.50000000".
  return counted && seconds >= 0 ? fmt::format("{:.8f}", seconds) : std::string();
}

}  // namespace

const std::array<TraceColumn, kExceptionColumnCount> kExceptionColumns{{
    {"Num", "888", true},
    {"Name", "MemManage", true},
    {"Count", "888888888", false},
    {"Total Time", kDuration, false},
    {"Min Time In", kDuration, false},
    {"Max Time In", kDuration, false},
    {"Min Time Out", kDuration, false},
    {"Max Time Out", kDuration, false},
    {"First Time [s]", kInstant, false},
    {"Last Time [s]", kInstant, false},
}};

std::vector<ExceptionRow> ExceptionRows(const std::vector<ExceptionStatistic>& statistics,
                                        std::size_t externalInterrupts) {
  std::vector<ExceptionRow> rows;
  rows.reserve(kSystemExceptions.size() + externalInterrupts);
  for (const NamedException& named : kSystemExceptions) {
    rows.push_back({named.number, named.name, StatisticOf(statistics, named.number)});
  }
  for (std::size_t irq = 0; irq < externalInterrupts; ++irq) {
    // External interrupt n is exception number kSystemExceptionCount + n.
    const std::size_t number = kSystemExceptionCount + irq;
    rows.push_back({static_cast<uint32_t>(number), fmt::format("ExtIRQ {}", irq),
                    StatisticOf(statistics, number)});
  }
  return rows;
}

void SortExceptionRows(std::vector<ExceptionRow>& rows, ExceptionColumn column) {
  std::sort(rows.begin(), rows.end(), [column](const ExceptionRow& a, const ExceptionRow& b) {
    const double left = SortValue(a, column);
    const double right = SortValue(b, column);
    // Larger values come first; ties fall back to ascending number, so rows with equal values
    // never appear in an arbitrary order.
    return left != right ? left > right : a.number < b.number;
  });
}

std::array<std::string, kExceptionColumnCount> ExceptionRowTexts(const ExceptionRow& row) {
  const ExceptionStatistic& s = row.statistic;
  // A row that was never counted shows every time as empty, even when its statistic holds values.
  const bool counted = s.count > 0;
  return {
      fmt::format("{}", row.number),   row.name,
      fmt::format("{}", s.count),      Duration(s.totalTime, counted),
      Duration(s.minTimeIn, counted),  Duration(s.maxTimeIn, counted),
      Duration(s.minTimeOut, counted), Duration(s.maxTimeOut, counted),
      Instant(s.firstTime, counted),   Instant(s.lastTime, counted),
  };
}

}  // namespace nvkit::nvprobe
