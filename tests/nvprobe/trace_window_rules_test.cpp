// The trace windows' rules without a window: event counters over a word store standing in for
// the DWT, exception rows over real statistics and the record page over a real trace buffer.
#include <gtest/gtest.h>

#include <map>

#include "trace/event_counters.h"
#include "trace/exception_rows.h"
#include "trace/record_view.h"

namespace nvkit::nvprobe {
namespace {

// The counter tests place the five counter registers at offsets 8, 12, 16, 20 and 24 from this
// base.
constexpr uint32_t kDwt = 0xE0001000;

// Host for the trace views that needs no window or target. words stands in for target memory,
// failing makes reads and writes return 4, and reads counts ReadWord calls. The trace calls
// forward to a real TraceBuffer whose Create must return 0.
class FakeTraceHost final : public TraceWindowHost {
 public:
  FakeTraceHost() { EXPECT_EQ(buffer.Create(1000000, 4), 0); }

  uint32_t TraceFlags() override { return traceFlags; }
  uint32_t DwtBase() override { return kDwt; }
  int ReadWord(uint32_t address, uint32_t& value) override {
    ++reads;
    if (failing) return 4;
    // A word never written reads as 0, because map's operator[] inserts a zero value.
    value = words[address];
    return 0;
  }
  int WriteWord(uint32_t address, uint32_t value) override {
    if (failing) return 4;
    words[address] = value;
    return 0;
  }
  std::size_t ExternalInterrupts() override { return 4; }
  std::size_t RecordCount() override { return buffer.RecordCount(); }
  TraceRecord Record(std::size_t index) override { return buffer.Record(index); }
  double Seconds(uint64_t cycles) override { return buffer.Seconds(cycles); }
  void RestartRecords() override { buffer.Restart(); }
  std::vector<ExceptionStatistic> Exceptions() override { return buffer.Exceptions(); }
  void ResetExceptionStatistics() override { buffer.ResetExceptionStatistics(); }
  uint32_t CounterOverflows(std::size_t counter) override {
    return buffer.CounterOverflows(counter);
  }
  void ClearCounterOverflows(std::size_t counter) override {
    buffer.ClearCounterOverflows(counter);
  }
  HWND MainWindow() override { return nullptr; }
  void MarkActive(HWND, bool) override {}

  // Flags 0x3E1 turn on counter reading and all five counters, as the counter cases show.
  uint32_t traceFlags = 0x3E1;
  std::map<uint32_t, uint32_t> words;
  bool failing = false;
  int reads = 0;
  TraceBuffer buffer;
};

// Bit 0 of the trace flags turns reading on, and bits 5 to 9 pick counters 0 to 4. For example,
// 0x141 shows only counters 1 and 3. With bit 0 clear, no field is written.
TEST(EventCounterView, TraceFlagsChooseWhichCountersAreReadAndShown) {
  struct Case {
    uint32_t traceFlags;
    std::array<const char*, 5> texts;  // nullptr: the field is left as it was (never written)
  };
  const Case cases[] = {
      {0x021, {"11", "", "", "", ""}},
      {0x3E1, {"11", "22", "33", "44", "55"}},
      {0x141, {"", "22", "", "44", ""}},
      {0x001, {"", "", "", "", ""}},
      {0x3E0, {nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.traceFlags);
    FakeTraceHost host;
    host.traceFlags = c.traceFlags;
    // Counter i reads 11 * (i + 1), so each shown value identifies its register.
    for (uint32_t i = 0; i < 5; ++i) host.words[kDwt + 8 + 4 * i] = 11 * (i + 1);
    EventCounterView view;
    // A forced refresh rewrites every field, so changed lists all five whenever bit 0 is set, even
    // when a field stays empty.
    const std::vector<std::size_t> changed = view.Refresh(host, true);
    EXPECT_EQ(changed.size(), (c.traceFlags & 1) != 0 ? 5u : 0u);
    for (std::size_t i = 0; i < 5; ++i) {
      const std::string expected = c.texts[i] != nullptr ? c.texts[i] : "";
      EXPECT_EQ(view.Field(i).text, expected) << i;
      EXPECT_EQ(view.Field(i).enabled, c.texts[i] != nullptr && expected != "") << i;
    }
  }
}

// The shown value is the register plus 256 per recorded overflow: 200 + 3 * 256 = 968.
TEST(EventCounterView, ShowsRegisterPlus256PerOverflowAndRewritesOnlyChanges) {
  FakeTraceHost host;
  host.words[kDwt + 12] = 200;
  for (int i = 0; i < 3; ++i) host.buffer.AddCounterOverflow(1);
  EventCounterView view;
  view.Refresh(host, true);
  EXPECT_EQ(view.Field(1).text, "968");
  // At the extremes the sum needs 64 bits: 0xFFFFFFFF * 257 = 1103806594815.
  EXPECT_EQ(CounterText(0xFFFFFFFF, 0xFFFFFFFF), "1103806594815");

  // An unforced refresh reports only the fields whose text changed.
  EXPECT_TRUE(view.Refresh(host, false).empty());
  host.words[kDwt + 24] = 7;
  EXPECT_EQ(view.Refresh(host, false), std::vector<std::size_t>{4});
  EXPECT_EQ(view.Field(4).text, "7");

  // A counter that cannot be read keeps what it showed.
  host.failing = true;
  EXPECT_TRUE(view.Refresh(host, false).empty());
  EXPECT_EQ(view.Field(1).text, "968");

  // Nothing is read or changed while trace is off.
  host.failing = false;
  host.traceFlags = 0x3E0;
  host.words[kDwt + 12] = 1;
  const int reads = host.reads;
  // With bit 0 clear the refresh never calls ReadWord, so reads stays put even when the refresh is
  // forced.
  EXPECT_TRUE(view.Refresh(host, true).empty());
  EXPECT_EQ(host.reads, reads);
  EXPECT_EQ(view.Field(1).text, "968");
}

// Zero writes 0 to one counter register and clears only that counter's overflows, so counter 2
// still shows 5 + 256 = 261. When the write fails, Zero returns false and the overflows stay.
TEST(EventCounterView, ZeroWritesTheRegisterAndClearsItsOverflowsOnly) {
  FakeTraceHost host;
  host.words[kDwt + 12] = 200;
  host.words[kDwt + 16] = 5;
  host.buffer.AddCounterOverflow(1);
  host.buffer.AddCounterOverflow(2);
  EventCounterView view;
  view.Refresh(host, true);
  std::vector<std::size_t> changed;
  ASSERT_TRUE(view.Zero(host, 1, changed));
  EXPECT_EQ(host.words[kDwt + 12], 0u);
  EXPECT_EQ(host.buffer.CounterOverflows(1), 0u);
  EXPECT_EQ(host.buffer.CounterOverflows(2), 1u);
  EXPECT_EQ(changed, std::vector<std::size_t>{1});
  EXPECT_EQ(view.Field(1).text, "0");
  EXPECT_EQ(view.Field(2).text, "261");

  host.failing = true;
  host.buffer.AddCounterOverflow(2);
  EXPECT_FALSE(view.Zero(host, 2, changed));
  EXPECT_EQ(host.buffer.CounterOverflows(2), 2u);
}

// The minimum and maximum times are fixed at 0.0000015 and 0.012345, and the last time is one more
// than the first.
ExceptionStatistic Seen(uint64_t count, double total, double first) {
  ExceptionStatistic s;
  s.count = count;
  s.totalTime = total;
  s.minTimeIn = 0.0000015;
  s.maxTimeIn = 0.012345;
  s.firstTime = first;
  s.lastTime = first + 1;
  return s;
}

std::vector<uint32_t> Numbers(const std::vector<ExceptionRow>& rows) {
  std::vector<uint32_t> numbers;
  for (const ExceptionRow& row : rows) numbers.push_back(row.number);
  return numbers;
}

// The nine named system exceptions come in number order, followed by ExtIRQ n as number 16 + n.
TEST(ExceptionRows, NamedSystemExceptionsThenExternalInterrupts) {
  const std::vector<ExceptionRow> rows = ExceptionRows({}, 3);
  EXPECT_EQ(Numbers(rows), (std::vector<uint32_t>{2, 3, 4, 5, 6, 11, 12, 14, 15, 16, 17, 18}));
  const char* names[] = {"NMI",    "HardFault", "MemManage", "BusFault", "UsageFault", "SVCall",
                         "DbgMon", "PendSV",    "SysTick",   "ExtIRQ 0", "ExtIRQ 1",   "ExtIRQ 2"};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, names[i]);
  // Never seen: a count of 0 and no times.
  const auto texts = ExceptionRowTexts(rows[0]);
  EXPECT_EQ(texts[0], "2");
  EXPECT_EQ(texts[2], "0");
  for (std::size_t column = 3; column < texts.size(); ++column) EXPECT_EQ(texts[column], "");
}

// A value column sorts largest first, with ties kept in number order. kNum and kName both restore
// the order ExceptionRows builds.
TEST(ExceptionRows, HeaderSortsByValueLargestFirstAndNumRestoresOrder) {
  FakeTraceHost host;
  host.buffer.SetException(15, Seen(40, 0.002, 3.0));
  host.buffer.SetException(17, Seen(900, 0.5, 1.0));
  host.buffer.SetException(3, Seen(40, 0.004, 2.0));
  std::vector<ExceptionRow> rows = ExceptionRows(host.Exceptions(), host.ExternalInterrupts());

  SortExceptionRows(rows, ExceptionColumn::kCount);
  EXPECT_EQ(Numbers(rows)[0], 17u);
  EXPECT_EQ(Numbers(rows)[1], 3u);  // equal counts keep number order
  EXPECT_EQ(Numbers(rows)[2], 15u);
  SortExceptionRows(rows, ExceptionColumn::kTotalTime);
  EXPECT_EQ((std::vector<uint32_t>{Numbers(rows)[0], Numbers(rows)[1], Numbers(rows)[2]}),
            (std::vector<uint32_t>{17, 3, 15}));
  SortExceptionRows(rows, ExceptionColumn::kFirstTime);
  EXPECT_EQ(Numbers(rows)[0], 15u);
  SortExceptionRows(rows, ExceptionColumn::kNum);
  EXPECT_EQ(Numbers(rows), Numbers(ExceptionRows(host.Exceptions(), 4)));
  SortExceptionRows(rows, ExceptionColumn::kCount);
  SortExceptionRows(rows, ExceptionColumn::kName);
  EXPECT_EQ(Numbers(rows), Numbers(ExceptionRows(host.Exceptions(), 4)));

  // After the kName sort, row 1 is number 3. Times show in ms with three decimals: 0.004 shows as
  // 4.000 ms and 0.0000015 as 0.002 ms. The first and last times show with eight decimals.
  const auto texts = ExceptionRowTexts(rows[1]);  // HardFault
  EXPECT_EQ(texts[2], "40");
  EXPECT_EQ(texts[3], "4.000 ms");
  EXPECT_EQ(texts[4], "0.002 ms");
  EXPECT_EQ(texts[5], "12.345 ms");
  EXPECT_EQ(texts[6], "");  // time out never seen
  EXPECT_EQ(texts[8], "2.00000000");
  EXPECT_EQ(texts[9], "3.00000000");
}

TraceRecord RecordOf(uint16_t kind, uint64_t cycles) {
  TraceRecord record;
  record.kind = kind;
  record.cycles = cycles;
  return record;
}

// Each kind fills only its own columns. Hex values show as eight digits with an H suffix, the
// counter event number shows in decimal, and the last two columns are the cycles and the seconds
// given.
TEST(RecordView, TextsOfEachKind) {
  struct Case {
    TraceRecord record;
    std::array<const char*, kRecordColumnCount> texts;
  };
  const Case cases[] = {
      {{kTraceException, 1, 0, 15, 0, kExceptionReturned, 0, 0, 1500000},
       {"Exception Return", "X", "15", "", "", "", "", "1500000", "1.50000000"}},
      {{kTraceException, 0, 1, 16, 0, kExceptionEntered, 0, 0, 10},
       {"Exception Entry", "", "16", "", "", "", "X", "10", "0.00001000"}},
      {{kTraceDataWrite, 0, 0, 0, 0x20000010, 0xCAFE, 0x1A2, 0, 7},
       {"Data Write", "", "", "20000010H", "0000CAFEH", "000001A2H", "", "7", "0.00000700"}},
      {{kTraceDataRead, 0, 0, 0, 0x20000000, 1, 0, 0, 0},
       {"Data Read", "", "", "20000000H", "00000001H", "", "", "0", "0.00000000"}},
      {{kTracePcSample, 0, 0, 0, 0, 0, 0x100, 0, 1},
       {"PC Sample", "", "", "", "", "00000100H", "", "1", "0.00000100"}},
      {{kTraceItmEvent, 0, 0, 3, 0, 0x41, 0, 0, 2},
       {"ITM Event", "", "3", "", "00000041H", "", "", "2", "0.00000200"}},
      {{kTraceCounterEvent, 0, 0, 0x20, 0, 0, 0, 0, 3},
       {"Counter Event", "", "32", "", "", "", "", "3", "0.00000300"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texts[0]);
    // The seconds are cycles / 1e6, so 1500000 cycles show as 1.50000000.
    const auto texts = RecordTexts(c.record, static_cast<double>(c.record.cycles) / 1e6);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], c.texts[i]) << i;
  }
}

// The default mask 0x786 includes PC samples. Toggling them removes 0x80, and the next Reload
// keeps the 20 records whose index is not a multiple of 3.
TEST(RecordView, MaskMenuSwitchesKindsAndTheListFollows) {
  FakeTraceHost host;
  for (uint64_t i = 0; i < 30; ++i) {
    ASSERT_TRUE(host.buffer.Append(RecordOf(i % 3 == 0 ? kTracePcSample : kTraceException, i)));
  }
  RecordView view;
  EXPECT_EQ(view.Mask(), 0x786);
  view.Reload(host);
  EXPECT_EQ(view.Count(), 30u);
  view.ToggleKind(kTracePcSample);
  EXPECT_EQ(view.Mask(), 0x706);
  view.Reload(host);
  EXPECT_EQ(view.Count(), 20u);
  for (std::size_t index : view.Page()) EXPECT_NE(index % 3, 0u);
  view.ToggleKind(kTracePcSample);
  EXPECT_EQ(view.Mask(), 0x786);
}

// With a 20-row page, Key moves First only when the selected row sits at the page edge the key
// points past. It clamps First to 0 and 80 but still returns true there. PageDown from row 19
// moves 19 rows (10 to 29), and Home and End move from any row.
TEST(RecordView, KeysMoveThePageOnlyWhenTheSelectionWouldLeaveIt) {
  struct Case {
    std::size_t first;  // where the page starts
    RecordKey key;
    std::size_t row;  // selected row
    bool moved;
    std::size_t firstAfter;
  };
  // 100 records: the last page starts at 80.
  const Case cases[] = {
      {0, RecordKey::kDown, 5, false, 0},       {0, RecordKey::kDown, 19, true, 1},
      {80, RecordKey::kDown, 19, true, 80},     {10, RecordKey::kUp, 0, true, 9},
      {0, RecordKey::kUp, 0, true, 0},          {10, RecordKey::kUp, 3, false, 10},
      {10, RecordKey::kPageDown, 19, true, 29}, {70, RecordKey::kPageDown, 19, true, 80},
      {10, RecordKey::kPageUp, 0, true, 0},     {40, RecordKey::kPageUp, 0, true, 21},
      {40, RecordKey::kPageUp, 7, false, 40},   {40, RecordKey::kHome, 7, true, 0},
      {40, RecordKey::kEnd, 7, true, 80},
  };
  FakeTraceHost host;
  for (uint64_t i = 0; i < 100; ++i) ASSERT_TRUE(host.buffer.Append(RecordOf(kTraceException, i)));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.first << " key " << static_cast<int>(c.key) << " row " << c.row);
    RecordView view;
    view.Reload(host);
    view.Thumb(static_cast<int>(c.first));
    ASSERT_EQ(view.First(), c.first);
    EXPECT_EQ(view.Key(c.key, c.row), c.moved);
    EXPECT_EQ(view.First(), c.firstAfter);
    EXPECT_EQ(view.Page().size(), kRecordPageRows);
    EXPECT_EQ(view.Page().front(), c.firstAfter);
  }
}

// With 5020 records the scroll range is capped at 1000, and the thumb maps onto the 5001 page
// starts. LineStep moves one record and PageStep moves 19 (2501 to 2482), and both stop at 5000.
TEST(RecordView, ScrollBarStepsAndScaledThumb) {
  FakeTraceHost host;
  for (uint64_t i = 0; i < 5020; ++i) ASSERT_TRUE(host.buffer.Append(RecordOf(kTraceException, i)));
  RecordView view;
  view.Reload(host);
  EXPECT_EQ(view.ScrollMaximum(), 1000);
  view.Thumb(500);
  EXPECT_EQ(view.First(), 2500u);  // 500 x (5020 - 20) / 1000
  EXPECT_EQ(view.ScrollPosition(), 500);
  view.LineStep(1);
  EXPECT_EQ(view.First(), 2501u);
  view.PageStep(-1);
  EXPECT_EQ(view.First(), 2482u);
  view.Thumb(1000);
  EXPECT_EQ(view.First(), 5000u);
  view.PageStep(1);
  EXPECT_EQ(view.First(), 5000u);

  // Few records: the thumb is the record index itself; fewer than a page: nothing to scroll.
  host.buffer.Restart();
  for (uint64_t i = 0; i < 50; ++i) ASSERT_TRUE(host.buffer.Append(RecordOf(kTraceException, i)));
  view.Reload(host);
  // Reload pulls First from 5000 back to the new last page start, 50 - 20 = 30.
  EXPECT_EQ(view.First(), 30u);  // kept as far as it can
  EXPECT_EQ(view.ScrollMaximum(), 30);
  view.Thumb(12);
  EXPECT_EQ(view.First(), 12u);
  host.buffer.Restart();
  view.Reload(host);
  EXPECT_EQ(view.ScrollMaximum(), 0);
  EXPECT_TRUE(view.Page().empty());
  // On an empty list, Key may report a move, but First has to stay 0.
  EXPECT_FALSE(view.Key(RecordKey::kDown, 0) && view.First() != 0);
}

}  // namespace
}  // namespace nvkit::nvprobe
