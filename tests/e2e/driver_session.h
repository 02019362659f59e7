// A freshly loaded NVPROBE with an IDE session around it, recording the driver's message boxes
// and output lines.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ide/driver_library.h"
#include "ide/ide_session.h"
#include "platform/message_box.h"

namespace nvkit::e2e {

class DriverSession {
 public:
  explicit DriverSession(host::SessionSettings settings = {}) {
    settings.driverPath = NVPROBE_PATH;
    if (!library_.Load(NVPROBE_PATH)) {
      ADD_FAILURE() << library_.Error();
      return;
    }
    session_ = std::make_unique<host::IdeSession>(
        library_.Exports(), settings, boxes_,
        [this](std::string_view line) { lines_.emplace_back(line); });
  }

  host::IdeSession& Ide() { return *session_; }
  const host::DriverExports& Driver() const { return library_.Exports(); }
  std::vector<platform::ScriptedMessageBox::Shown> Boxes() const { return boxes_.Boxes(); }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Project, hand-overs and connect; the connect's result.
  int32_t OpenAndConnect() {
    Ide().OpenProject();
    Ide().HandOver();
    return Ide().Connect();
  }

 private:
  host::DriverLibrary library_;
  platform::ScriptedMessageBox boxes_;
  std::vector<std::string> lines_;
  std::unique_ptr<host::IdeSession> session_;
};

}  // namespace nvkit::e2e
