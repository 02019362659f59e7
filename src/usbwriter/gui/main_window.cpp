/*
 * Implements the main window of the GUI programmer. A flags byte, flags_, with rollingFlag_ and
 * built-in mode goes through workflow::EnablingOf in Refresh to decide which controls work.
 * Loading goes through LoadImageFor: 32-bit chip images keep their bytes, NVF images only their
 * path, reread at Start, and RefuseLoad resets the same state on failure. OnStart checks the
 * password, finds devices, prepares the image and ledger, saves and zeroes flags_ and hands the
 * run to a RunThread whose reporter signals come back queued. OnEndOfRun restores the flags and
 * writes the summary. Boxes and prompts go through options_, so they can be scripted.
 */
#include "usbwriter/gui/main_window.h"

#include <fmt/format.h>

#include <bit>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QDateTime>
#include <QShortcut>
#include <QTextStream>
#include <QTimer>

#include "platform/timing.h"
#include "usbwriter/archive/settings_archive.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/gui/run_thread.h"
#include "usbwriter/image/image_load_report.h"
#include "usbwriter/image/nvf_file.h"
#include "usbwriter/rolling/ledger_for_image.h"
#include "usbwriter/rolling/rolling_code.h"
#include "usbwriter/run/run_parameters.h"
#include "usbwriter/workflow/run_summary.h"
#include "usbwriter/workflow/ui_flags.h"

namespace nvkit::usbwriter::gui {

namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

std::string S(const QString& text) {
  return text.toStdString();
}

// 69 dashes, logged after each run and after a failed device search.
const QString kSeparatorLine(69, '-');
// Each log item keeps its text without the timestamp under this role; LogLines reads it back.
constexpr int kPlainTextRole = Qt::UserRole;

// Four upper-case hex digits, zero-padded: a product identifier of 0x1f gives "001F".
QString ProductIdTextOf(int chipType) {
  return QString("%1")
      .arg(chips::ChipTypeRecordOf(chipType).productId, 4, 16, QChar('0'))
      .toUpper();
}

// The files Load File reads; anything else dropped on the window is refused before CHIP LIST.
bool IsImageFileName(const QString& path) {
  // The suffix test ignores case, so ".HEX" passes.
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == "nvf" || suffix == "hex" || suffix == "bin";
}

// How DEVICE LIST and the log name a device: where it hangs (the USB bus path; a simulated
// device's path) and its serial number.
QString DeviceLabel(const transport::DeviceRecord& device) {
  // The bus path gives way to the device path when no instance is known or the instance repeats
  // the serial, so the serial is not shown twice.
  const std::string& where = device.instance.empty() || device.instance == device.serial
                                 ? device.devicePath
                                 : device.instance;
  QString label = QString::fromStdString(where);
  if (!device.serial.empty()) label += QString("  serial %1").arg(Q(device.serial));
  return label;
}

QString MakerVendorText() {
  return QString("%1").arg(chips::kMakerVendorId, 4, 16, QChar('0')).toUpper();
}

}  // namespace

CNVU100_ISPDlg::CNVU100_ISPDlg(WindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)), recent_(options_.settingsFile) {
  // The run thread gets the window's boxes so the worker's questions reach the same message boxes.
  run_ = new RunThread(*options_.boxes, this);
  QtRunReporter& reporter = run_->Reporter();
  // The reporter emits from the worker thread; queued connections make these slots run on the GUI
  // thread. The device index is ignored for log, progress and status.
  connect(
      &reporter, &QtRunReporter::logLine, this, [this](int, const QString& line) { AddLog(line); },
      Qt::QueuedConnection);
  connect(
      &reporter, &QtRunReporter::progressChanged, this,
      [this](int, int percent) { progress_->setValue(percent); }, Qt::QueuedConnection);
  connect(
      &reporter, &QtRunReporter::statusChanged, this,
      [this](int, int status) { OnRunStatus(status); }, Qt::QueuedConnection);
  connect(&reporter, &QtRunReporter::deviceStarted, this, &CNVU100_ISPDlg::OnDeviceStarted,
          Qt::QueuedConnection);
  connect(&reporter, &QtRunReporter::deviceFinished, this, &CNVU100_ISPDlg::OnDeviceFinished,
          Qt::QueuedConnection);
  // The end of the worker's run restores the window through OnEndOfRun.
  connect(run_, &RunThread::finished, this, &CNVU100_ISPDlg::OnEndOfRun);

  BuildControls();
  BuildMenus();
  BuildStatusBar();
  setWindowTitle("UsbWriter");
  setWindowIcon(style()->standardIcon(QStyle::SP_DriveHDIcon));
  setAcceptDrops(true);
  // Enter starts a run while Start is enabled; Escape stops a run and never closes the window.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* enter = new QShortcut(QKeySequence(key), this);
    connect(enter, &QShortcut::activated, this, &CNVU100_ISPDlg::OnStart);
  }
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &CNVU100_ISPDlg::OnStop);
  // Only typing sets this (textEdited ignores setText); a typed identifier survives later chip
  // changes, and clearing the field gives FillProductId its turn again.
  connect(pid_, &QLineEdit::textEdited, this,
          [this](const QString& text) { pidTyped_ = !text.isEmpty(); });

  ispDevice_->setChecked(true);
  vid_->setText(MakerVendorText());
  pid_->clear();
  flags_ = workflow::kInitialUiFlags;
  password_->setText(Q(options_.password));
  password_->setToolTip(
      QString("The ISP password: 8 digits 0-9. Default: %1").arg(Q(options_.password)));
  chosenChip_ = recent_.LastChip();
  cs_[0]->setChecked(true);
  // A built-in image that LoadBuiltInImage refuses leaves builtIn_ empty, and the window stays in
  // normal mode.
  if (options_.builtIn) builtIn_ = image::LoadBuiltInImage(*options_.builtIn, options_.password);
  if (builtIn_) {
    EnterBuiltInMode();
  } else {
    for (QLabel* label : {chipNameLabel_, checksumLabel_, buildTimeLabel_}) label->hide();
  }
  // The code security radios stay off until a 32-bit image is loaded, through codeSecurityOffered_
  // in Refresh; the fourth one stays hidden.
  for (QRadioButton* cs : cs_) cs->setEnabled(false);
  cs_[3]->hide();
  Refresh();
  SetConnectionState(0);
}

CNVU100_ISPDlg::~CNVU100_ISPDlg() = default;

void CNVU100_ISPDlg::EnterBuiltInMode() {
  loadFile_->hide();
  loadAction_->setVisible(false);
  chipNameLabel_->setText(Q(builtIn_->chipNameLabel));
  checksumLabel_->setText(Q(builtIn_->checksumLabel));
  buildTimeLabel_->setText(Q(builtIn_->buildTimeLabel));
  password_->setText(Q(builtIn_->password));
  vid_->setText(Q(builtIn_->vendorId));
  pid_->setText(Q(builtIn_->productId));
  codeSecurity_ = builtIn_->codeSecurityLevel;
  // Masking with 3 keeps the index inside cs_ for any level the built-in image carries.
  cs_[static_cast<std::size_t>(codeSecurity_ & 3)]->setChecked(true);
  flags_ |= workflow::kStartEnabled;
  std::string error;
  // The unpacking stays silent to the user; a failure is only logged.
  if (!archive::UnpackSettings(builtIn_->settingsArchive, options_.tempFolder, error))
    AddLog(Q(error));
}

bool CNVU100_ISPDlg::RunActive() const {
  return run_->Running();
}

bool CNVU100_ISPDlg::WorkerWaitsOnBox() const {
  return run_->Reporter().WaitingForAnswer();
}

QStringList CNVU100_ISPDlg::LogLines() const {
  QStringList lines;
  for (int i = 0; i < log_->count(); ++i)
    lines.push_back(log_->item(i)->data(kPlainTextRole).toString());
  return lines;
}

void CNVU100_ISPDlg::Refresh() {
  const workflow::ControlEnabling enabling =
      workflow::EnablingOf(flags_, rollingFlag_, BuiltInMode());
  statusText_->setText(Q(std::string(enabling.statusText)));
  start_->setEnabled(enabling.start);
  loadFile_->setEnabled(enabling.loadFile);
  loadAction_->setEnabled(enabling.loadFile && !BuiltInMode());
  password_->setEnabled(enabling.password);
  ispDevice_->setEnabled(enabling.radios);
  customerDevice_->setEnabled(enabling.radios);
  vid_->setEnabled(enabling.vidPid);
  pid_->setEnabled(enabling.vidPid);
  rollingEnable_->setEnabled(enabling.rollingCode);
  setRolling_->setEnabled(enabling.rollingCode);
  // What a run programs is fixed at Start: the level cannot change while one is active.
  for (QRadioButton* cs : cs_) cs->setEnabled(codeSecurityOffered_ && enabling.loadFile);
  RebuildRecentMenu();
}

void CNVU100_ISPDlg::AddLog(const QString& text) {
  auto* item = new QListWidgetItem(
      QDateTime::currentDateTime().toString("hh:mm:ss.zzz") + "  " + text, log_);
  item->setData(kPlainTextRole, text);
  // Making the last row current scrolls to it; clearing the selection then leaves no row
  // highlighted.
  log_->setCurrentRow(log_->count() - 1);
  log_->scrollToBottom();
  log_->clearSelection();
}

int CNVU100_ISPDlg::Box(const QString& text, const QString& caption, uint32_t style) {
  return options_.boxes->Show(S(text), S(caption), style);
}

void CNVU100_ISPDlg::SetConnectionState(int state) {
  const std::string_view text = workflow::ConnectionText(state);
  // ConnectionText gives empty text for a state it does not know; the pane is left unchanged then.
  if (text.empty()) {
    Box("Error USB Connected State!!!", "Error");
    return;
  }
  connectionPane_->setText(Q(std::string(text)));
}

void CNVU100_ISPDlg::Delay(uint32_t ms) const {
  // An injected delay takes the place of the real one.
  if (options_.delay) {
    options_.delay(ms);
  } else {
    platform::Delay(ms);
  }
}

QString CNVU100_ISPDlg::CurrentChipName() const {
  return builtIn_ ? Q(builtIn_->chipName) : chosenChip_;
}

void CNVU100_ISPDlg::OnLoadFile() {
  // The guard repeats here because the menu action and keyboard can reach this slot too.
  if (BuiltInMode() || (flags_ & workflow::kLoadFileEnabled) == 0) return;
  const std::optional<QString> chip = options_.prompts.chooseChip(this, chosenChip_);
  if (!chip) return;
  // 32-bit chip types take HEX or BIN files; every other type takes an NVF file.
  const bool wide = chips::Is32BitType(chips::ChipTypeOf(S(*chip)));
  if (wide) AddLog("Load File...");
  const QString path = options_.prompts.openFile(
      this, wide ? "Load HEX or BIN File" : "Load NVF File", recent_.LastFolder(),
      wide ? "HEX or BIN files (*.hex *.HEX *.bin *.BIN);;All files (*)"
           : "NVF files (*.nvf *.NVF);;All files (*)");
  // A cancelled file dialog disables Start for NVF chips; for 32-bit chips the earlier load stays
  // usable.
  if (path.isEmpty()) {
    if (!wide) {
      // Without an NVF file nothing may be started, nor the rolling code offered.
      rollingFlag_ = false;
      flags_ = static_cast<uint8_t>(flags_ & ~workflow::kStartEnabled);
      Refresh();
    }
    return;
  }
  LoadImageFor(*chip, path);
}

void CNVU100_ISPDlg::LoadDroppedFile(const QString& path) {
  if (BuiltInMode() || (flags_ & workflow::kLoadFileEnabled) == 0) return;
  if (!IsImageFileName(path)) {
    Box(QString("%1\nis not an image: UsbWriter loads .NVF, .hex and .bin files.").arg(path),
        "Error", platform::MB_ICONERROR);
    return;
  }
  const std::optional<QString> chip = options_.prompts.chooseChip(this, chosenChip_);
  if (chip) LoadImageFor(*chip, path);
}

void CNVU100_ISPDlg::LoadImageFor(const QString& chipName, const QString& givenPath) {
  if (BuiltInMode() || (flags_ & workflow::kLoadFileEnabled) == 0) return;
  // The absolute path keeps the recent list and the rolling settings path independent of the
  // working directory.
  const QString path = QFileInfo(givenPath).absoluteFilePath();
  chosenChip_ = chipName;
  recent_.SetLastChip(chipName);
  const int chipType = chips::ChipTypeOf(S(chipName));
  const bool wide = chips::Is32BitType(chipType);
  recent_.SetLastFolder(QFileInfo(path).absolutePath());
  // The password is shown only for non-32-bit chips, code security only for 32-bit ones.
  passwordLabel_->setVisible(!wide);
  password_->setVisible(!wide);
  codeSecurityOffered_ = wide;
  progress_->setValue(0);
  FillProductId(chipType);
  // Opening first lets the system's reason, such as a missing file or no permission, reach the log
  // and the box.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    RefuseLoad(QString("%1: %2").arg(path, file.errorString()),
               QString("%1\n\n%2").arg(file.errorString(), path));
    return;
  }
  file.close();
  image::LoadedImage loaded = image::LoadImageForChip(S(path), S(chipName), chipType);
  if (!loaded) {
    // An invalid NVF file adds its own log line before the shared refusal.
    if (!wide && loaded.message == "Not a valid NVF file!!") AddLog("NVF File is not loaded.");
    RefuseLoad(Q(loaded.error), loaded.message.empty()
                                    ? Q(loaded.error)
                                    : QString("%1\n\n%2").arg(Q(loaded.message), Q(loaded.error)));
    return;
  }
  for (const std::string& line : image::LoadReportLines(loaded, S(chipName), chipType))
    AddLog(Q(line));
  // Only 32-bit images keep their bytes; NVF images are reread from imagePath_ at Start.
  if (wide) wideImage_ = std::move(loaded.bytes);
  imagePath_ = path;
  pathPane_->setText(path);
  chipNameLabel_->setText("Chip Name : " + chipName);
  chipNameLabel_->show();
  // Rolling code is offered only when the settings file SettingsPathFor names beside the image
  // exists.
  rollingSettingsPath_ = Q(rolling::SettingsPathFor(S(path)));
  rollingFlag_ = QFile::exists(rollingSettingsPath_);
  flags_ |= workflow::kStartEnabled;
  recent_.Add({chipName, path});
  Refresh();
}

void CNVU100_ISPDlg::RefuseLoad(const QString& log, const QString& box) {
  AddLog(log);
  Box(box, "Error", platform::MB_ICONERROR);
  imagePath_.clear();
  rollingFlag_ = false;
  flags_ = static_cast<uint8_t>(flags_ & ~workflow::kStartEnabled);
  pathPane_->setText("None");
  chipNameLabel_->hide();
  Refresh();
}

// The chip type's own product identifier, unless the operator typed one.
void CNVU100_ISPDlg::FillProductId(int chipType) {
  // A negative chip type, one ChipTypeOf did not find, leaves the field as it is.
  if (pidTyped_ || chipType < 0) return;
  pid_->setText(ProductIdTextOf(chipType));
}

bool CNVU100_ISPDlg::CheckPassword(std::array<uint8_t, 4>& packed) {
  std::string problem;
  // PackPassword fills `packed`; on failure the problem and the fixed format message appear as two
  // boxes.
  if (run::PackPassword(S(password_->text()), packed, problem)) return true;
  Box(Q(problem), "Error", platform::MB_ICONERROR);
  AddLog("Password Format Error!!");
  Box("Wrong Password Format!!", "Error", platform::MB_ICONERROR);
  return false;
}

bool CNVU100_ISPDlg::FindDevices(int chipType, int& deviceMask) {
  // Set the chip type's report size, open by the typed identifiers, and on success log the device
  // names; with several devices DEVICE LIST chooses.
  Delay(200);
  transport_.Set_Feature_Size(chips::ChipTypeRecordOf(chipType).reportDataBytes);
  const uint16_t vendorId = workflow::ParseIdField(S(vid_->text()));
  const uint16_t productId = workflow::ParseIdField(S(pid_->text()));
  if (transport_.Open_HID(vendorId, productId) != 0) {
    AddLog("Can't Find USB HID Device...");
    AddLog(kSeparatorLine);
    Box("Can't Find USB HID Device!!\r\n(1) Check USB HID Device Connect.\r\n(2) Check VID/PID "
        "Number.",
        "Error", platform::MB_ICONERROR);
    return false;
  }
  // These identifiers, not the fields, go into the run parameters in OnStart.
  vendorId_ = vendorId;
  productId_ = productId;
  AddLog("Open USB HID Device...");
  SetConnectionState(1);
  deviceMask = 1;
  deviceNames_.clear();
  for (int i = 0; i < transport_.HID_Count(); ++i)
    deviceNames_.push_back(DeviceLabel(*transport_.Device(i)));
  // A single device is device 0: mask 1, no prompt.
  if (transport_.HID_Count() <= 1) return true;
  const std::optional<int> chosen = options_.prompts.chooseDevices(this, deviceNames_);
  // A cancelled or empty choice resets the connection state and starts nothing.
  if (!chosen || *chosen == 0) {
    SetConnectionState(0);
    return false;
  }
  deviceMask = *chosen;
  Delay(250);
  return true;
}

bool CNVU100_ISPDlg::PrepareImage(int chipType, std::vector<uint8_t>& image) {
  if (builtIn_) {
    // The built-in image is copied, and a built-in run never uses rolling code.
    image = builtIn_->image;
    rollingFlag_ = false;
    return true;
  }
  // Rolling code counts only when its box is ticked and Refresh left it enabled.
  rollingFlag_ = rollingEnable_->isChecked() && rollingEnable_->isEnabled();
  if (chips::Is32BitType(chipType)) {
    image = wideImage_;
    return true;
  }
  // NVF images are reread at every Start; a failure also disables Start until the next load.
  image::LoadedImage loaded = image::LoadNvf(S(imagePath_), S(CurrentChipName()));
  if (!loaded) {
    Box("Load NVF File Failed!!", "Error", platform::MB_ICONERROR);
    flags_ = static_cast<uint8_t>(flags_ & ~workflow::kStartEnabled);
    Refresh();
    return false;
  }
  image = std::move(loaded.bytes);
  return true;
}

void CNVU100_ISPDlg::OnStart() {
  // The order matters: password before devices, devices before image, and the ledger only once
  // those passed, so a refusal touches no device.
  if ((flags_ & workflow::kStartEnabled) == 0 || RunActive()) return;
  const int chipType = chips::ChipTypeOf(S(CurrentChipName()));
  std::array<uint8_t, 4> password{};
  if (!CheckPassword(password)) return;
  int deviceMask = 1;
  if (!FindDevices(chipType, deviceMask)) return;
  std::vector<uint8_t> image;
  if (!PrepareImage(chipType, image)) return;
  std::unique_ptr<rolling::RollingCodeLedger> ledger;
  if (rollingFlag_) {
    std::string notice;
    std::string error;
    ledger = rolling::OpenLedgerForImage(S(rollingSettingsPath_), chipType, image, notice, error);
    if (!notice.empty()) AddLog(Q(notice));
    if (!ledger) {
      AddLog(Q(error));
      Box(Q(error), "Error", platform::MB_ICONERROR);
      SetConnectionState(0);
      return;
    }
  }
  // flags_ is zeroed for the run so Refresh disables every control; OnEndOfRun restores
  // savedFlags_.
  savedFlags_ = flags_;
  flags_ = 0;
  Refresh();
  progress_->setValue(0);
  // The overall bar counts chosen devices: mask 0b101 gives a range of 0 to 2.
  overall_->setRange(0, std::popcount(static_cast<unsigned>(deviceMask)));
  overall_->setValue(0);
  summaryPane_->clear();
  LogRunSettings(chipType);

  run::RunParameters parameters = run::ParametersFor(chipType);
  parameters.deviceMask = deviceMask;
  parameters.vendorId = vendorId_;
  parameters.productId = productId_;
  parameters.password = password;
  parameters.codeSecurityLevel = codeSecurity_;
  parameters.image = std::move(image);
  if (options_.delay) parameters.delay = options_.delay;
  // The run thread takes over the ledger together with the parameters.
  run_->Start(std::move(parameters), transport_, std::move(ledger));
  stop_->setEnabled(true);
}

// The settings this run programs, as fixed at Start.
void CNVU100_ISPDlg::LogRunSettings(int chipType) {
  QString line = QString("Start : %1, %2").arg(CurrentChipName(), BuiltInMode() ? "built-in image"
                                                                                : imagePath_);
  if (chips::Is32BitType(chipType)) line += QString(", CS%1").arg(codeSecurity_);
  if (rollingFlag_) line += ", rolling code on";
  AddLog(line);
}

void CNVU100_ISPDlg::OnStop() {
  // A second stop request while one is pending does nothing.
  if (!RunActive() || run_->StopRequested()) return;
  run_->RequestStop();
  stop_->setEnabled(false);
  AddLog("Stop requested: the run ends after the device in work.");
}

QString CNVU100_ISPDlg::DeviceName(int device) const {
  // An index outside the found devices gives an empty name.
  return device >= 0 && device < deviceNames_.size() ? deviceNames_[device] : QString();
}

void CNVU100_ISPDlg::OnDeviceStarted(int device) {
  AddLog(Q(workflow::DeviceTitle(device, S(DeviceName(device)))));
}

void CNVU100_ISPDlg::OnDeviceFinished() {
  // One step of the overall bar per finished device.
  overall_->setValue(overall_->value() + 1);
}

void CNVU100_ISPDlg::ReportRunSummary() {
  std::vector<workflow::DeviceOutcome> outcomes;
  // Each device's reason comes from the reporter, keyed by device index.
  for (const run::DeviceResult& device : run_->Result().devices)
    outcomes.push_back({device.device, S(DeviceName(device.device)), device.started,
                        device.success, run_->Reporter().ReasonOf(device.device)});
  const workflow::RunSummary summary = workflow::SummarizeRun(outcomes);
  AddLog(Q(summary.headline));
  for (const std::string& line : summary.deviceLines) AddLog(Q(line));
  summaryPane_->setText(Q(summary.headline));
}

void CNVU100_ISPDlg::OnRunStatus(int status) {
  // WithStatus merges the status into flags_; the low two bits are the run status shown.
  flags_ = workflow::WithStatus(flags_, status);
  statusText_->setText(Q(std::string(run::RunStatusText(static_cast<run::RunStatus>(flags_ & 3)))));
}

void CNVU100_ISPDlg::OnEndOfRun(bool lastResult) {
  // Restoring the saved flags reopens the controls that were usable before Start.
  flags_ = savedFlags_;
  stop_->setEnabled(false);
  ReportRunSummary();
  AddLog(kSeparatorLine);
  Delay(500);
  Refresh();
  SetConnectionState(0);
  activateWindow();
  emit runFinished(lastResult);
  // The close is posted to the event loop so it runs after this slot returns, when the run is no
  // longer active.
  if (closeAfterRun_) QTimer::singleShot(0, this, &QWidget::close);
}

void CNVU100_ISPDlg::OnTestButton() {
  // Only tries to open the devices; no mask, connection state or flags change.
  if (transport_.Open_HID(workflow::ParseIdField(S(vid_->text())),
                          workflow::ParseIdField(S(pid_->text()))) == 0) {
    AddLog("Open USB HID Device...");
    return;
  }
  AddLog("Can't Find USB HID Device...");
  Box("Can't Find USB HID Device!!", "Error", platform::MB_ICONERROR);
}

void CNVU100_ISPDlg::OnSetRollingCode() {
  const int chipType = chips::ChipTypeOf(S(CurrentChipName()));
  // The editor gets 1 for 32-bit chip types and 0 for the others.
  options_.prompts.editRollingCode(this, rollingSettingsPath_,
                                   chips::Is32BitType(chipType) ? 1 : 0);
}

void CNVU100_ISPDlg::OnCodeSecurity(int level) {
  codeSecurity_ = level;
  // Level 3 shows the warning box instead of a log line; the level is kept either way.
  if (level == 3) {
    Box(chips::kCs3Warning, "WARNING", platform::MB_ICONWARNING);
    return;
  }
  AddLog(QString("Code Security : CS%1.").arg(level));
}

void CNVU100_ISPDlg::OnSaveLog() {
  QString path =
      options_.prompts.saveFile(this, "Save Log", recent_.LastFolder(), "Text files (*.txt)");
  if (path.isEmpty()) return;
  // A name without a suffix gets ".txt".
  if (QFileInfo(path).suffix().isEmpty()) path += ".txt";
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    Box(QString("%1: %2").arg(path, file.errorString()), "Error", platform::MB_ICONERROR);
    return;
  }
  QTextStream out(&file);
  // The saved lines are the displayed ones, timestamps included.
  for (int i = 0; i < log_->count(); ++i) out << log_->item(i)->text() << '\n';
  out.flush();
  // Write errors show up only after the flush, hence this second check.
  if (file.error() != QFileDevice::NoError) {
    Box(QString("%1: %2").arg(path, file.errorString()), "Error", platform::MB_ICONERROR);
    return;
  }
  recent_.SetLastFolder(QFileInfo(path).absolutePath());
}

void CNVU100_ISPDlg::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // A drag is accepted only for one local image file while loading is allowed outside built-in
  // mode.
  if (!BuiltInMode() && (flags_ & workflow::kLoadFileEnabled) != 0 && urls.size() == 1 &&
      urls.front().isLocalFile() && IsImageFileName(urls.front().toLocalFile()))
    event->acceptProposedAction();
}

void CNVU100_ISPDlg::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // LoadDroppedFile repeats the mode, flag and name checks, so only the URL count and locality are
  // checked here.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  LoadDroppedFile(urls.front().toLocalFile());
}

void CNVU100_ISPDlg::closeEvent(QCloseEvent* event) {
  // Closing mid-run would leave a chip half programmed: the run ends after the device in work.
  if (RunActive()) {
    event->ignore();
    // A second close while a stop-and-close is pending is ignored without asking again.
    if (closeAfterRun_) return;
    if (Box("A run is active.\nStop it after the device in work and close UsbWriter then?",
            "UsbWriter", platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
      return;
    closeAfterRun_ = true;
    OnStop();
    return;
  }
  event->accept();
}

}  // namespace nvkit::usbwriter::gui
