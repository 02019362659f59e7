/*
 * Shows one page of trace records chosen by a RecordView. Every scroll-bar action, navigation key
 * and mask-menu toggle moves or filters the view, and ShowPage then rewrites the rows and sets the
 * scroll bar to the view's position. The list's own vertical scroll bar is off, so the separate
 * bar is the only one, and key presses on the list are caught by the event filter. A double click
 * restarts the host's records, but only while tracing is enabled.
 */
#include "dialogs/nvprobe/trace_records_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <optional>

#include "dialogs/nvprobe/trace_list.h"

namespace nvkit::dialogs {
namespace {

using nvprobe::RecordKey;

std::optional<RecordKey> KeyOf(int key) {
  switch (key) {
    case Qt::Key_Up:
      return RecordKey::kUp;
    case Qt::Key_Down:
      return RecordKey::kDown;
    case Qt::Key_PageUp:
      return RecordKey::kPageUp;
    case Qt::Key_PageDown:
      return RecordKey::kPageDown;
    case Qt::Key_Home:
      return RecordKey::kHome;
    case Qt::Key_End:
      return RecordKey::kEnd;
    default:
      return std::nullopt;
  }
}

// Where the selection stands after a key that moved the page.
int SelectedRowAfter(RecordKey key, int row, int rows) {
  // Home selects the first row and End the last; any other key keeps the row, e.g. row 7 stays 7
  // after PageDown.
  if (key == RecordKey::kHome) return 0;
  if (key == RecordKey::kEnd) return rows - 1;
  return row;
}

}  // namespace

TraceRecordsWindow::TraceRecordsWindow(nvprobe::TraceWindowHost& host, AgWindowState* state)
    : TraceWindow(host, state, "Trace Records", "TraceRecords"),
      list_(MakeTraceList(this, "RecordList", nvprobe::kRecordColumns)),
      scrollBar_(new QScrollBar(Qt::Vertical, this)),
      maskMenu_(new QMenu("Trace Mask", this)) {
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->installEventFilter(this);
  scrollBar_->setObjectName("RecordScrollBar");
  scrollBar_->setSingleStep(1);
  scrollBar_->setPageStep(static_cast<int>(nvprobe::kRecordPageStep));
  connect(scrollBar_, &QScrollBar::actionTriggered, this, &TraceRecordsWindow::ScrollAction);
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { maskMenu_->popup(list_->viewport()->mapToGlobal(at)); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (!TraceEnabled()) return;
    Host().RestartRecords();
    Refresh(false);
  });
  MakeMaskMenu();
  auto* layout = new QHBoxLayout;
  layout->setSpacing(0);
  layout->addWidget(list_);
  layout->addWidget(scrollBar_);
  // All columns and a page of rows.
  const int rowHeight = list_->fontMetrics().height() + 4;
  SetContent(layout, QSize(list_->header()->length() + scrollBar_->sizeHint().width() + 30,
                           rowHeight * static_cast<int>(nvprobe::kRecordPageRows + 2) + 30));
}

void TraceRecordsWindow::MakeMaskMenu() {
  maskMenu_->setObjectName("TraceMask");
  for (const nvprobe::TraceMaskItem& item : nvprobe::kTraceMaskItems) {
    QAction* action = maskMenu_->addAction(QString::fromLatin1(item.text));
    action->setCheckable(true);
    // Each action starts checked when the view shows its kind; kind is copied into the slot so
    // each action toggles its own kind.
    action->setChecked(view_.Shows(item.kind));
    const uint16_t kind = item.kind;
    connect(action, &QAction::triggered, this, [this, kind] {
      view_.ToggleKind(kind);
      Refresh(false);
    });
  }
}

// The force flag is not used: every refresh reloads the view from the host and rewrites the whole
// page.
void TraceRecordsWindow::Refresh(bool) {
  view_.Reload(Host());
  ShowPage();
}

void TraceRecordsWindow::ShowPage() {
  setProperty("kindMask", static_cast<unsigned>(view_.Mask()));
  const std::vector<std::size_t> page = view_.Page();
  SetRowCount(*list_, page.size(), nvprobe::kRecordColumns);
  for (std::size_t row = 0; row < page.size(); ++row) {
    const nvprobe::TraceRecord record = Host().Record(page[row]);
    SetRowTexts(*list_, row, nvprobe::RecordTexts(record, Host().Seconds(record.cycles)));
  }
  // The blocker keeps setRange and setValue from emitting signals while the bar is moved to the
  // view's position.
  const QSignalBlocker quiet(scrollBar_);
  scrollBar_->setRange(0, view_.ScrollMaximum());
  scrollBar_->setValue(view_.ScrollPosition());
}

void TraceRecordsWindow::ScrollAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      view_.LineStep(1);
      break;
    case QAbstractSlider::SliderSingleStepSub:
      view_.LineStep(-1);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      view_.PageStep(1);
      break;
    case QAbstractSlider::SliderPageStepSub:
      view_.PageStep(-1);
      break;
    case QAbstractSlider::SliderToMinimum:
      view_.Key(RecordKey::kHome, 0);
      break;
    case QAbstractSlider::SliderToMaximum:
      view_.Key(RecordKey::kEnd, 0);
      break;
    case QAbstractSlider::SliderMove:
      view_.Thumb(scrollBar_->sliderPosition());
      break;
    default:
      return;
  }
  // The view's position, not the bar's own, decides where the thumb ends up after any handled
  // action.
  scrollBar_->setSliderPosition(view_.ScrollPosition());
  ShowPage();
}

bool TraceRecordsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) {
    return TraceWindow::eventFilter(watched, event);
  }
  const std::optional<RecordKey> key = KeyOf(static_cast<QKeyEvent*>(event)->key());
  // Keys with no record movement go on to the list unchanged, and so do keys the view reports as
  // not moving the page.
  if (!key) return false;
  // With no current row the index is -1, which counts as row 0.
  const int row = std::max(list_->currentIndex().row(), 0);
  if (!view_.Key(*key, static_cast<std::size_t>(row))) return false;
  ShowPage();
  if (list_->topLevelItemCount() > 0) {
    const int selected = SelectedRowAfter(*key, row, list_->topLevelItemCount());
    // The row is clamped to the last row, since the new page may hold fewer rows than the old one.
    list_->setCurrentItem(list_->topLevelItem(std::min(selected, list_->topLevelItemCount() - 1)));
  }
  return true;
}

}  // namespace nvkit::dialogs
