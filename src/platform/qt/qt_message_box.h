// The message-box stand-in shown as Qt message boxes. Kept apart from nvkit_platform, which
// stays free of Qt.
//
// Contract: Show may be called from any thread once the QApplication exists. From another
// thread it blocks until the box, shown on the GUI thread, is answered; on the GUI thread it runs
// the box's own event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/message_box.h"

namespace nvkit::platform {

class QtMessageBox final : public QObject, public MessageBoxSink {
  Q_OBJECT

 public:
  // Boxes are modal over `parent` (may be null).
  explicit QtMessageBox(QWidget* parent = nullptr);
  void SetParent(QWidget* parent) { parent_ = parent; }
  int Show(std::string_view text, std::string_view caption, uint32_t style) override;

 private:
  int ShowHere(const QString& text, const QString& caption, uint32_t style);
  QPointer<QWidget> parent_;
};

}  // namespace nvkit::platform
