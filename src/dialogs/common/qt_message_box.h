// Message boxes as Qt windows, for dialogs shown where no IDE takes the boxes.
#pragma once

#include "platform/message_box.h"

class QWidget;

namespace nvkit::dialogs {

// Contract as MessageBoxSink; call on the Qt application's thread only.
class QtMessageBox final : public platform::MessageBoxSink {
 public:
  explicit QtMessageBox(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  int Show(std::string_view text, std::string_view caption, uint32_t style) override;

 private:
  QWidget* parent_;
};

}  // namespace nvkit::dialogs
