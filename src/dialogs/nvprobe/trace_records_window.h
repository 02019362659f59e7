// "Trace Records": a page of 20 records of the kinds the "Trace Mask" menu shows, moved by its
// own scroll bar and by the keys; a double click empties the record list.
#pragma once

#include <QMenu>
#include <QScrollBar>
#include <QTreeWidget>

#include "dialogs/nvprobe/trace_window.h"
#include "trace/record_view.h"

namespace nvkit::dialogs {

class TraceRecordsWindow final : public TraceWindow {
 public:
  TraceRecordsWindow(nvprobe::TraceWindowHost& host, AgWindowState* state);
  void Refresh(bool force) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeMaskMenu();
  void ScrollAction(int action);
  // Shows the page the view points at; the mask is kept in the window's "kindMask" property.
  void ShowPage();

  nvprobe::RecordView view_;
  QTreeWidget* list_;
  QScrollBar* scrollBar_;
  QMenu* maskMenu_;
};

}  // namespace nvkit::dialogs
