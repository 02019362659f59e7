// The trace windows as the IDE opens them from the driver's "_Trace" menu, with the driver on the
// simulated adapter and target in this process and its real dialog library beside the test: the
// test fills the trace record buffer (nothing else does) and works the windows as a user does,
// on the offscreen platform.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <array>
#include <fstream>
#include <iterator>

#include "ide_roles.h"
#include "nvkit/fixtures_paths.h"
#include "run/debug_units.h"
#include "settings/window_positions.h"
#include "sim/cortexm/debug_registers.h"
#include "tests/dialogs/qt_application_test.h"
#include "trace/event_counters.h"
#include "trace/record_view.h"

namespace nvkit::e2e {
namespace {

// Create is given this clock, so a record's cycle count divided by one million is its time in
// seconds: record 3 of AddRecords has 3000 cycles and shows as 0.00300000.
constexpr uint32_t kClock = 1000000;  // one cycle a microsecond

// Each test starts from a connected simulator whose debug units are found and whose trace record
// buffer is created, so any trace window can be opened at once through its menu entry.
class TraceWindowsE2e : public dialogs::testing::QtApplicationTest {
 protected:
  void SetUp() override {
    QtApplicationTest::SetUp();
    // A failure in the application set-up leaves nothing to connect to, so the rest of the set-up
    // is skipped.
    if (HasFatalFailure()) return;
    ASSERT_EQ(simulator.Connect(), 0);
    ASSERT_TRUE(Driver().FindDebugUnits());
    // The tests below show 0x3E1 as trace on with all five counters and 0x3E0 as trace off, so bit
    // 0 turns trace on; 0x21 adds only bit 5, and CPICNT is then the one counter field that shows
    // a value.
    Driver().Options().traceFlags = 0x21;
    ASSERT_EQ(Driver().Trace().Create(kClock, 2), 0);
  }

  nvprobe::Driver& Driver() { return simulator.Driver(); }
  // The "_Trace" menu entry that opens window `id`.
  AgMenuEntry& MenuEntry(uint32_t id) {
    // The menu is an array ended by an AG_MENU_END entry, and the first entry for the window wins.
    for (AgMenuEntry* entry = Driver().Windows().Menu(); entry->kind != AG_MENU_END; ++entry) {
      if (entry->windowId == id) return *entry;
    }
    // A missing window fails the test but still returns the first entry, so the caller gets a
    // valid reference instead of reading past the array.
    ADD_FAILURE() << "no menu entry for window " << id;
    return *Driver().Windows().Menu();
  }
  void Choose(uint32_t id) {
    AgMenuEntry& entry = MenuEntry(id);
    ASSERT_NE(entry.command, nullptr) << entry.text;
    entry.command();
    // Handling pending events lets the show or close that the command started take effect before
    // the test looks for the window.
    QApplication::processEvents();
  }
  // The window-state record that the menu entry points at, shared by the IDE and the driver: the
  // open flag, the window pointer, the kept edges, and the update and close functions.
  AgWindowState& State(uint32_t id) { return *MenuEntry(id).state; }
  // The open window of that name (null when none is shown).
  static QWidget* Window(const char* name) {
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // Hidden windows are skipped, so a window that is closed but not yet deleted reads as none;
      // a second visible one fails the test, and the last one found is returned.
      if (widget->objectName() == name && widget->isVisible()) {
        EXPECT_EQ(found, nullptr) << "two " << name << " windows";
        found = widget;
      }
    }
    return found;
  }
  template <typename Widget>
  static Widget* Child(QWidget* window, const char* name) {
    // A null window yields a null child plus a failure, so callers that go on check the result
    // with ASSERT_NE.
    auto* child = window != nullptr ? window->findChild<Widget*>(name) : nullptr;
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  static std::vector<std::string> Column(QTreeWidget* list, int column) {
    std::vector<std::string> texts;
    // Rows are read in their shown order, so after a header click the vector follows the sort.
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
      texts.push_back(list->topLevelItem(row)->text(column).toStdString());
    }
    return texts;
  }
  // A double click as the list sees it: the press that selects the row, then the double click.
  static void DoubleClick(QTreeWidget* list, int row) {
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
    // The first click selects the row, so the double-click handler acts on that row and not on the
    // current one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  static void ClickHeader(QTreeWidget* list, int column) {
    QHeaderView* header = list->header();
    // Four pixels into the section at half the header's height is inside that column's own
    // section, so the click sorts by it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
  }
  uint32_t TargetWord(uint32_t address) {
    std::array<uint8_t, 4> bytes{};
    EXPECT_TRUE(simulator.Target().ReadMemory(address, bytes));
    // The word is little-endian; byte 3 is widened first because shifting a promoted int by 24
    // would overflow for values of 0x80 and up.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  // Record i is a PC sample when i % 4 is 3 (3, 7, 11, ...), otherwise an exception entry of
  // number 16 or 17 in turn; pc is 0x100 + i and cycles is 1000 * i, so 60 records give 45
  // exception entries and 15 PC samples.
  void AddRecords(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      nvprobe::TraceRecord record;
      record.kind = i % 4 == 3 ? nvprobe::kTracePcSample : nvprobe::kTraceException;
      record.number = static_cast<uint32_t>(16 + i % 2);
      record.data = nvprobe::kExceptionEntered;
      record.pc = 0x100 + static_cast<uint32_t>(i);
      record.cycles = 1000 * i;
      ASSERT_TRUE(Driver().Trace().Append(record));
    }
  }

  DriverOnSimulator simulator;
  // This is declared after simulator because members are built in declaration order and ide is
  // built from simulator.
  IdeRoles ide{simulator};
};

TEST_F(TraceWindowsE2e, EachMenuEntryTogglesItsWindowWhichReopensWhereItWas) {
  const struct {
    uint32_t id;
    const char* name;
    const char* title;
  } windows[] = {{nvprobe::kTraceRecordsWindow, "TraceRecords", "Trace Records"},
                 {nvprobe::kTraceExceptionsWindow, "ExceptionTrace", "Exception Trace"},
                 {nvprobe::kTraceCountersWindow, "EventCounters", "Event Counters"}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w.name);
    Choose(w.id);
    QWidget* window = Window(w.name);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), w.title);
    EXPECT_FALSE(window->isModal());
    EXPECT_NE(State(w.id).window, nullptr);
    EXPECT_EQ(State(w.id).open, 1u);
    window->setGeometry(100 + static_cast<int>(w.id), 120, 500, 300);  // the user moves it

    Choose(w.id);
    EXPECT_EQ(Window(w.name), nullptr);
    EXPECT_EQ(State(w.id).window, nullptr);
    EXPECT_EQ(State(w.id).open, 0u);
    // Closing stores the edges: left is 100 + id, and bottom is 120 + 300 = 420.
    EXPECT_EQ(State(w.id).left, 100 + static_cast<int>(w.id));
    EXPECT_EQ(State(w.id).bottom, 420);

    Choose(w.id);
    window = Window(w.name);
    ASSERT_NE(window, nullptr);
    // Reopening uses the kept edges, so the geometry is the one set before the close.
    EXPECT_EQ(window->geometry(), QRect(100 + static_cast<int>(w.id), 120, 500, 300));
    // The IDE's update and close functions of the window-state record.
    State(w.id).update();
    State(w.id).close();
    EXPECT_EQ(Window(w.name), nullptr);
    EXPECT_EQ(State(w.id).window, nullptr);
  }
}

TEST_F(TraceWindowsE2e, PositionsAndOpenStateRoundTripThroughTheKeptText) {
  // Only windows 106 and 107 are ever opened; window 105 keeps its -1 edges.
  Choose(nvprobe::kTraceCountersWindow);
  Choose(nvprobe::kTraceExceptionsWindow);
  Window("EventCounters")->setGeometry(300, 200, 420, 260);
  Window("ExceptionTrace")->setGeometry(10, 20, 900, 400);
  Choose(nvprobe::kTraceExceptionsWindow);  // closed again before the session ends

  nvprobe::SaveWindowPositions(Driver());
  // Each window is written as (id=left,top,right,bottom,open), with right as left + width and
  // bottom as top + height: 300,200 with 420x260 gives 720,460, and the counters window is the
  // only one still open.
  EXPECT_EQ(ide.KeptTexts()["DLGUARM"],
            "(105=-1,-1,-1,-1,0)(106=10,20,910,420,0)(107=300,200,720,460,1)");
  // Saving also closes the windows that are still open.
  EXPECT_EQ(Window("EventCounters"), nullptr);

  // The next session starts from the kept text alone.
  for (uint32_t id : {105u, 106u, 107u})
    State(id) = {0, nullptr, 0, -1, -1, -1, -1, State(id).update, State(id).close};
  nvprobe::RestoreWindowPositions(Driver());
  QApplication::processEvents();
  // Only the window saved with open flag 1 is reopened, at its kept edges.
  ASSERT_NE(Window("EventCounters"), nullptr);
  EXPECT_EQ(Window("EventCounters")->geometry(), QRect(300, 200, 420, 260));
  EXPECT_EQ(Window("ExceptionTrace"), nullptr);
  // A closed window's edges are restored too, ready for its next opening.
  EXPECT_EQ(State(106).left, 10);
}

// A position kept from another desktop comes back inside the screen the window opens on (the
// offscreen platform's), frame included, also when the window is larger than it; one on the
// screen is kept.
constexpr QSize kSize(420, 260);

TEST_F(TraceWindowsE2e, AStoredPositionOffTheScreenOpensInsideIt) {
  struct Case {
    const char* what;
    QRect stored;
    // Where the window shows, on the screen's usable area less the window's frame.
    QRect (*shown)(const QRect& usable);
  };
  const Case cases[] = {
      {"on the screen", QRect(QPoint(30, 40), kSize),
       [](const QRect&) { return QRect(QPoint(30, 40), kSize); }},
      {"far right and below", QRect(QPoint(5000, 4000), kSize),
       [](const QRect& usable) {
         // The window's right and bottom edges are placed on the usable area's right and bottom
         // edges.
         return QRect(QPoint(usable.left() + usable.width() - kSize.width(),
                             usable.top() + usable.height() - kSize.height()),
                      kSize);
       }},
      {"far left and above", QRect(QPoint(-3000, -2000), kSize),
       [](const QRect& usable) { return QRect(usable.topLeft(), kSize); }},
      {"larger than the screen", QRect(-100, -100, 5000, 4000),
       [](const QRect& usable) { return usable; }},
  };
  // The window's frame, and not only its client area, must fit inside this area.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgWindowState& state = State(nvprobe::kTraceCountersWindow);
    state.left = state.top = state.right = state.bottom = -1;  // as a new session starts
    // The kept text holds right and bottom as left + width and top + height, not QRect's inclusive
    // right() and bottom().
    ide.KeptTexts()["DLGUARM"] =
        fmt::format("(107={},{},{},{},1)", c.stored.left(), c.stored.top(),
                    c.stored.left() + c.stored.width(), c.stored.top() + c.stored.height());
    nvprobe::RestoreWindowPositions(Driver());
    QApplication::processEvents();
    QWidget* window = Window("EventCounters");
    ASSERT_NE(window, nullptr);
    // geometry() excludes the window frame, so the expected client area is worked out on the
    // screen less the frame margins.
    const QRect shown = c.shown(screen.marginsRemoved(window->windowHandle()->frameMargins()));
    EXPECT_EQ(window->geometry(), shown);
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    // Saving writes the moved position and not the stored one, so the next session opens where the
    // window was shown; the other two windows were never opened and keep -1.
    nvprobe::SaveWindowPositions(Driver());
    EXPECT_EQ(ide.KeptTexts()["DLGUARM"],
              fmt::format("(105=-1,-1,-1,-1,0)(106=-1,-1,-1,-1,0)(107={},{},{},{},1)", shown.left(),
                          shown.top(), shown.left() + shown.width(), shown.top() + shown.height()));
  }
}

TEST_F(TraceWindowsE2e, CountersShowTheEnabledDwtCounterAndItsZeroButton) {
  // Two overflows on counter 0, which is CPICNT, so its field shows CounterText(value, 2).
  for (int i = 0; i < 2; ++i) Driver().Trace().AddCounterOverflow(0);
  Choose(nvprobe::kTraceCountersWindow);
  QWidget* window = Window("EventCounters");
  ASSERT_NE(window, nullptr);
  // Offset 8 from the DWT base is the register behind the CPICNT field; the value is read from the
  // target, not assumed.
  const uint32_t cpi = TargetWord(sim::armv6m::kDwtBase + 8);
  EXPECT_EQ(Child<QLineEdit>(window, "CPICNT")->text().toStdString(), nvprobe::CounterText(cpi, 2));
  EXPECT_TRUE(Child<QPushButton>(window, "CPICNT_0")->isEnabled());
  // Counters not enabled in traceFlags show empty text and their zero buttons are disabled.
  for (const char* off : {"EXCCNT", "SLEEPCNT", "LSUCNT", "FOLDCNT"}) {
    EXPECT_EQ(Child<QLineEdit>(window, off)->text(), "") << off;
    EXPECT_FALSE(Child<QPushButton>(window, (std::string(off) + "_0").c_str())->isEnabled()) << off;
  }

  // "0" clears the overflows and the register.
  QTest::mouseClick(Child<QPushButton>(window, "CPICNT_0"), Qt::LeftButton);
  EXPECT_EQ(Driver().Trace().CounterOverflows(0), 0u);
  // The field is rebuilt from the register as read after the click, now with no overflows.
  EXPECT_EQ(Child<QLineEdit>(window, "CPICNT")->text().toStdString(),
            nvprobe::CounterText(TargetWord(sim::armv6m::kDwtBase + 8), 0));

  // With trace off no field changes, whatever the counters do.
  Driver().Options().traceFlags = 0x3E0;
  Driver().Trace().AddCounterOverflow(0);
  const QString shown = Child<QLineEdit>(window, "CPICNT")->text();
  // Calling the record's update function forces a refresh, which must leave every field as it was.
  State(nvprobe::kTraceCountersWindow).update();
  EXPECT_EQ(Child<QLineEdit>(window, "CPICNT")->text(), shown);
  // EXCCNT's bit is among those that 0x3E0 sets, yet the field stays empty because nothing is
  // refreshed while trace is off.
  EXPECT_EQ(Child<QLineEdit>(window, "EXCCNT")->text(), "");
}

TEST_F(TraceWindowsE2e, CountersMatchTheSimulatedDwtAfterTheFirmwareRan) {
  std::ifstream file(NVKIT_FIXTURE_FIRMWARE_BIN, std::ios::binary);
  const std::vector<uint8_t> firmware{std::istreambuf_iterator<char>(file), {}};
  // An empty vector means the fixture file could not be read.
  ASSERT_FALSE(firmware.empty());
  ASSERT_TRUE(simulator.Target().LoadFlash(0, firmware));
  simulator.Target().ResetAndHalt();
  // All five counters on, in traceFlags and in DWT_CTRL (CPIEVTENA..FOLDEVTENA, as trace
  // set-up enables them).
  Driver().Options().traceFlags = 0x3E1;
  const uint32_t dwt = sim::armv6m::kDwtBase;
  // DWT_CTRL is the word at the DWT base; 0x1F << 17 sets the five counter enables, and bit 0 is
  // set as well.
  ASSERT_EQ(nvprobe::WriteTargetWord(Driver(), dwt, 1u | 0x1Fu << 17), 0);
  // Each step must succeed; 3000 instructions give the counters time to move.
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(simulator.Target().Step());
  // One overflow on counter 3, so only that counter's text is built with one overflow.
  Driver().Trace().AddCounterOverflow(3);

  Choose(nvprobe::kTraceCountersWindow);
  QWidget* window = Window("EventCounters");
  uint32_t counted = 0;
  for (std::size_t i = 0; i < nvprobe::kEventCounters.size(); ++i) {
    const uint32_t value = TargetWord(dwt + nvprobe::kEventCounters[i].dwtOffset);
    // OR-ing the values shows whether any counter moved, so the comparisons are not all made
    // against zeros.
    counted |= value;
    // The field's object name is the table label without its last character.
    const QString name = QString::fromLatin1(nvprobe::kEventCounters[i].label).chopped(1);
    EXPECT_EQ(Child<QLineEdit>(window, name.toLatin1().constData())->text().toStdString(),
              nvprobe::CounterText(value, i == 3 ? 1 : 0))
        << name.toStdString();
  }
  EXPECT_NE(counted, 0u) << "the firmware moved no counter";

  // "0" reaches the simulated register.
  QTest::mouseClick(Child<QPushButton>(window, "LSUCNT_0"), Qt::LeftButton);
  // LSUCNT sits at offset 20 (0x14) from the DWT base; with no overflows its field shows 0.
  EXPECT_EQ(TargetWord(dwt + 20), 0u);
  EXPECT_EQ(Child<QLineEdit>(window, "LSUCNT")->text(), "0");
}

TEST_F(TraceWindowsE2e, ExceptionRowsSortByCountAndBackByNum) {
  nvprobe::ExceptionStatistic busy;
  busy.count = 900;
  busy.totalTime = 0.25;
  busy.firstTime = 0.5;
  busy.lastTime = 2.0;
  // Exception 17 gets 900 hits and exception 11 gets 7, both with the same times, so a sort by
  // count puts 17 first.
  Driver().Trace().SetException(17, busy);
  busy.count = 7;
  Driver().Trace().SetException(11, busy);
  Choose(nvprobe::kTraceExceptionsWindow);
  auto* list = Child<QTreeWidget>(Window("ExceptionTrace"), "ExceptionList");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->columnCount(), 10);
  EXPECT_EQ(list->headerItem()->text(9), "Last Time [s]");
  // Rows are listed for exception numbers that have no statistics too, in ascending order of
  // number.
  const std::vector<std::string> numbers = {"2",  "3",  "4",  "5",  "6", "11",
                                            "12", "14", "15", "16", "17"};
  EXPECT_EQ(Column(list, 0), numbers);
  // Exception 17 is the last row and is named ExtIRQ 1.
  EXPECT_EQ(Column(list, 1).back(), "ExtIRQ 1");

  ClickHeader(list, 2);  // "Count"
  // The count sort puts the larger count first: 900 comes before 7.
  EXPECT_EQ(Column(list, 0)[0], "17");
  EXPECT_EQ(Column(list, 0)[1], "11");
  // A total time of 0.25 s shows in milliseconds with three decimals; the last time shows in
  // seconds with eight decimals.
  EXPECT_EQ(list->topLevelItem(0)->text(3), "250.000 ms");
  EXPECT_EQ(list->topLevelItem(0)->text(9), "2.00000000");
  ClickHeader(list, 0);  // "Num"
  EXPECT_EQ(Column(list, 0), numbers);

  // A double click resets the statistics.
  DoubleClick(list, 10);
  EXPECT_EQ(list->topLevelItem(10)->text(2), "0");
  EXPECT_EQ(Driver().Trace().Exceptions()[17].count, 0u);
}

TEST_F(TraceWindowsE2e, RecordsPageByKeysAndTheMaskMenuHidesPcSamples) {
  AddRecords(60);  // every fourth a PC sample
  Choose(nvprobe::kTraceRecordsWindow);
  QWidget* window = Window("TraceRecords");
  auto* list = Child<QTreeWidget>(window, "RecordList");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->columnCount(), 9);
  EXPECT_EQ(list->headerItem()->text(8), "Time[s]");
  // Only one page of 20 rows out of the 60 records is shown.
  ASSERT_EQ(list->topLevelItemCount(), 20);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Exception Entry");
  EXPECT_EQ(list->topLevelItem(3)->text(0), "PC Sample");
  EXPECT_EQ(list->topLevelItem(3)->text(5), "00000103H");
  EXPECT_EQ(list->topLevelItem(3)->text(8), "0.00300000");
  // The initial mask includes PC samples: unchecking them below clears 0x80 and leaves 0x706.
  EXPECT_EQ(window->property("kindMask").toUInt(), 0x786u);

  list->setFocus();
  list->setCurrentItem(list->topLevelItem(19));
  // With the last row current, Page Down starts the next page at that row, which is record 19.
  QTest::keyClick(list, Qt::Key_PageDown);
  EXPECT_EQ(list->topLevelItem(0)->text(7), "19000");
  QTest::keyClick(list, Qt::Key_End);
  // End shows the last 20 records, 40 to 59.
  EXPECT_EQ(list->topLevelItem(0)->text(7), "40000");
  EXPECT_EQ(list->topLevelItem(19)->text(7), "59000");
  QTest::keyClick(list, Qt::Key_Home);
  EXPECT_EQ(list->topLevelItem(0)->text(7), "0");

  auto* menu = Child<QMenu>(window, "TraceMask");
  ASSERT_NE(menu, nullptr);
  QAction* pcSamples = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "PC Samples") pcSamples = action;
  }
  ASSERT_NE(pcSamples, nullptr);
  pcSamples->trigger();
  EXPECT_EQ(window->property("kindMask").toUInt(), 0x706u);
  EXPECT_FALSE(pcSamples->isChecked());
  for (const std::string& type : Column(list, 0)) EXPECT_NE(type, "PC Sample");
  // With record 3 hidden, row 3 now shows record 4, at 4000 cycles.
  EXPECT_EQ(list->topLevelItem(3)->text(7), "4000");

  // A double click empties the record list.
  DoubleClick(list, 0);
  EXPECT_EQ(list->topLevelItemCount(), 0);
  // The double click empties the driver's record buffer as well as the view.
  EXPECT_EQ(Driver().Trace().RecordCount(), 0u);
}

}  // namespace
}  // namespace nvkit::e2e
