// Boxes of the setup sheet: through the IDE's notification function when it handed one over,
// else as Qt windows over the sheet.
#pragma once

#include "platform/qt/qt_message_box.h"
#include "setup/setup_host.h"

namespace nvkit::dialogs {

class RoutedMessageBox final : public platform::MessageBoxSink {
 public:
  explicit RoutedMessageBox(nvprobe::SetupHost& host) : host_(host) {}
  void SetParent(QWidget* parent) { local_.SetParent(parent); }
  int Show(std::string_view text, std::string_view caption, uint32_t style) override {
    int answer = 0;
    if (host_.ShowThroughIde(text, caption, style, answer)) return answer;
    return local_.Show(text, caption, style);
  }

 private:
  nvprobe::SetupHost& host_;
  platform::QtMessageBox local_;
};

}  // namespace nvkit::dialogs
