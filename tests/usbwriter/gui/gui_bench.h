// The UsbWriter window against simulated chips on a private virtual HID bus: message boxes
// recorded and answered by a script, the window's other questions (chip, file, devices)
// answered from queues, the tool's waits skipped.
#pragma once

#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/message_box.h"
#include "usbwriter/gui/main_window.h"
#include "usbwriter/isp_on_bus.h"

namespace nvkit::test {

class GuiBench {
 public:
  GuiBench();
  ~GuiBench();

  IspOnBus& Bus() { return bus_; }
  platform::ScriptedMessageBox& Boxes() { return boxes_; }
  const std::string& Folder() const { return folder_; }
  // The window's options: prompts answered from the queues below.
  usbwriter::gui::WindowOptions Options();
  // Opens the window (once) with Options() changed by `adjust`.
  usbwriter::gui::CNVU100_ISPDlg& Open(
      const std::function<void(usbwriter::gui::WindowOptions&)>& adjust = {});
  usbwriter::gui::CNVU100_ISPDlg& Window() { return *window_; }
  // Closes and destroys the window.
  void Destroy() { window_.reset(); }

  // While held, the run's worker waits at its first wait until Release (the window's own waits
  // pass): the window can be looked at and used while a run is in work.
  void Hold();
  void Release();
  // Waits (bounded) until the worker waits at the held gate: a device is in work.
  bool WaitUntilHeld();

  template <typename Widget>
  Widget* Find(const char* name) {
    return window_->findChild<Widget*>(name);
  }
  void Click(const char* button);
  void Type(const char* field, const QString& text);
  QString Text(const char* label);
  std::vector<std::string> BoxTexts() const;

  // Writes an image file of `model` ("nvf", "hex" or "bin"); returns its path.
  QString WriteImage(const std::string& model, const std::string& format, uint32_t seed = 1);
  // CHIP LIST answers `chip`, the file dialog `path`, then Load File is clicked.
  void Load(const QString& chip, const QString& path);
  // Start clicked; waits (generously) for the end of the run; its result.
  bool StartAndWait();

  std::deque<QString> chipAnswers;  // an empty name cancels CHIP LIST
  QString chipOffered;              // the name CHIP LIST was opened with
  std::deque<QString> fileAnswers;  // an empty path cancels the file dialog
  std::deque<int> deviceAnswers;    // -1 cancels DEVICE LIST
  QStringList offeredDevices;
  int rollingCodeEdits = 0;

 private:
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false;
    int waiting = 0;
  };

  std::string folder_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  IspOnBus bus_;
  platform::ScriptedMessageBox boxes_;
  std::unique_ptr<usbwriter::gui::CNVU100_ISPDlg> window_;
};

// The product identifier of `model`'s chip type as the PID field takes it.
QString ProductIdText(const std::string& model);

}  // namespace nvkit::test
