// The UsbWriter main window: chip and image choice, ISP password, USB identifiers, code
// security, rolling code, Start, and the log, progress and status of the run. Which controls are
// enabled follows the UI flags; the run itself goes on a worker thread (RunThread).
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "usbwriter/gui/prompts.h"
#include "usbwriter/gui/recent_files.h"
#include "usbwriter/image/built_in_image.h"
#include "usbwriter/transport/hid_transport.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace nvkit::usbwriter::gui {

class RunThread;

struct WindowOptions {
  platform::MessageBoxSink* boxes = nullptr;  // required
  Prompts prompts = DialogPrompts();
  // The built-in image and its settings; nothing: normal mode.
  std::optional<image::BuiltInResources> builtIn;
  std::string tempFolder;                  // where a built-in settings archive is unpacked
  QString settingsFile;                    // recent files and the last folder
  std::string password;                    // the default ISP password
  std::function<void(uint32_t ms)> delay;  // the tool's Delay, also of the run
};

class CNVU100_ISPDlg final : public QMainWindow {
  Q_OBJECT

 public:
  explicit CNVU100_ISPDlg(WindowOptions options, QWidget* parent = nullptr);
  ~CNVU100_ISPDlg() override;

  // The log's texts, without their timestamps.
  QStringList LogLines() const;
  uint8_t UiFlags() const { return flags_; }
  bool BuiltInMode() const { return builtIn_.has_value(); }
  bool RunActive() const;
  // The run's worker waits for the answer to a message box.
  bool WorkerWaitsOnBox() const;
  // CHIP LIST, then loads `path` for the chosen chip: what Load File does after its file dialog.
  void LoadDroppedFile(const QString& path);
  // Loads `path` for `chipName` as Load File does once both are chosen (normal mode only).
  void LoadImageFor(const QString& chipName, const QString& path);

 signals:
  // The end-of-run handling is done (controls restored).
  void runFinished(bool lastResult);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Layout (main_window_layout.cpp).
  void BuildControls();
  QWidget* BuildLeftColumn();
  QWidget* BuildRightColumn();
  QGroupBox* BuildCodeSecurity();
  void BuildMenus();
  void BuildStatusBar();
  void RebuildRecentMenu();

  // Workflow.
  void EnterBuiltInMode();
  void Refresh();
  void AddLog(const QString& text);
  int Box(const QString& text, const QString& caption, uint32_t style = 0);
  void SetConnectionState(int state);
  void OnLoadFile();
  void OnStart();
  bool CheckPassword(std::array<uint8_t, 4>& packed);
  bool FindDevices(int chipType, int& deviceMask);
  bool PrepareImage(int chipType, std::vector<uint8_t>& image);
  void OnEndOfRun(bool lastResult);
  void OnTestButton();
  void OnSetRollingCode();
  void OnCodeSecurity(int level);
  void OnSaveLog();
  void OnStop();
  void OnRunStatus(int status);
  void OnDeviceStarted(int device);
  void OnDeviceFinished();
  void LogRunSettings(int chipType);
  void ReportRunSummary();
  void FillProductId(int chipType);
  void RefuseLoad(const QString& log, const QString& box);
  QString DeviceName(int device) const;
  void Delay(uint32_t ms) const;
  QString CurrentChipName() const;

  WindowOptions options_;
  RecentFiles recent_;
  RunThread* run_ = nullptr;
  transport::HidTransport transport_;

  uint8_t flags_ = 0;
  uint8_t savedFlags_ = 0;
  QString chosenChip_;
  QString imagePath_;  // empty: nothing loaded
  std::vector<uint8_t> wideImage_;
  int codeSecurity_ = 0;
  std::optional<image::BuiltInImage> builtIn_;
  bool rollingFlag_ = false;
  QString rollingSettingsPath_;
  uint16_t vendorId_ = 0;
  uint16_t productId_ = 0;
  bool codeSecurityOffered_ = false;  // a hex or bin image is loaded
  bool pidTyped_ = false;             // the operator's own product identifier
  bool closeAfterRun_ = false;
  QStringList deviceNames_;  // of the last search, by device index

  QPushButton* loadFile_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* testButton_ = nullptr;
  QRadioButton* ispDevice_ = nullptr;
  QRadioButton* customerDevice_ = nullptr;
  QLineEdit* vid_ = nullptr;
  QLineEdit* pid_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QProgressBar* overall_ = nullptr;
  QListWidget* log_ = nullptr;
  QLabel* statusText_ = nullptr;
  QCheckBox* encryption_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* chipNameLabel_ = nullptr;
  QLabel* checksumLabel_ = nullptr;
  QLabel* buildTimeLabel_ = nullptr;
  QCheckBox* rollingEnable_ = nullptr;
  QPushButton* setRolling_ = nullptr;
  std::array<QRadioButton*, 4> cs_{};
  QLabel* pathPane_ = nullptr;
  QLabel* connectionPane_ = nullptr;
  QLabel* summaryPane_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QAction* loadAction_ = nullptr;
};

}  // namespace nvkit::usbwriter::gui
