// The main window's controls, menus and status bar. Plain Qt stands in for the original's
// owner-drawn look: buttons carry icons of the style, the status text is a label coloured by
// its palette, the banner is a label on a dark palette.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/gui/main_window.h"
#include "usbwriter/workflow/ui_flags.h"

#ifndef NVKIT_VERSION_TEXT
// Fallback version text used when the build defines none; it feeds the "Version" label under the
// banner.
#define NVKIT_VERSION_TEXT "0.0.0.0"
#endif

namespace nvkit::usbwriter::gui {

namespace {

// Sets the object name and hands the widget back, so a control can be built, named and stored in
// one expression; the names let QObject::findChild locate each control.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

void MakeBold(QWidget* widget) {
  QFont font = widget->font();
  font.setBold(true);
  widget->setFont(font);
}

// A dark strip with bold white text at 1.4 times the default size. autoFillBackground is what
// makes the label paint its Window colour; without it the label stays transparent and the dark
// colour never shows.
QLabel* Banner(QWidget* parent) {
  auto* banner = Named(new QLabel("UsbWriter  \xE2\x80\x94  USB ISP programmer", parent), "banner");
  QFont font = banner->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.4);
  banner->setFont(font);
  banner->setAutoFillBackground(true);
  QPalette palette = banner->palette();
  palette.setColor(QPalette::Window, QColor(0x1F, 0x3A, 0x68));
  palette.setColor(QPalette::WindowText, Qt::white);
  banner->setPalette(palette);
  banner->setContentsMargins(10, 8, 10, 8);
  return banner;
}

}  // namespace

// The banner and version label sit above two columns. The right column gets stretch factor 1, so
// extra width goes to it and the left column keeps its size hint.
void CNVU100_ISPDlg::BuildControls() {
  auto* central = new QWidget(this);
  auto* columns = new QHBoxLayout;
  columns->addWidget(BuildLeftColumn());
  columns->addWidget(BuildRightColumn(), 1);
  auto* layout = new QVBoxLayout(central);
  layout->addWidget(Banner(central));
  version_ = Named(new QLabel(QString("Version %1").arg(NVKIT_VERSION_TEXT), central), "version");
  layout->addWidget(version_);
  layout->addLayout(columns);
  setCentralWidget(central);
}

// Builds the command buttons, image labels, identifier fields, code security and rolling code
// controls, and connects their signals. Stop starts disabled. The test button, both device radios
// and the encryption box are created and connected but hidden, and are never put in a layout, so
// their pointers are valid while nothing of them shows.
QWidget* CNVU100_ISPDlg::BuildLeftColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  loadFile_ = Named(
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), "&Load File", column),
      "loadFileButton");
  start_ = Named(new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), "&Start", column),
                 "startButton");
  stop_ = Named(new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), "S&top", column),
                "stopButton");
  stop_->setToolTip("Ends the run after the device in work (Escape)");
  stop_->setEnabled(false);
  testButton_ = Named(new QPushButton("Test Button", column), "testButton");
  testButton_->hide();
  // Only these three buttons get the bold font, 24-pixel icons and 36-pixel minimum height.
  for (QPushButton* button : {loadFile_, start_, stop_}) {
    MakeBold(button);
    button->setIconSize(QSize(24, 24));
    button->setMinimumHeight(36);
    layout->addWidget(button);
  }
  chipNameLabel_ = Named(new QLabel("Chip Name :", column), "chipNameLabel");
  checksumLabel_ = Named(new QLabel("NVF Check Sum :", column), "checksumLabel");
  buildTimeLabel_ = Named(new QLabel("Build Time :", column), "buildTimeLabel");
  for (QLabel* label : {chipNameLabel_, checksumLabel_, buildTimeLabel_}) layout->addWidget(label);

  ispDevice_ = Named(new QRadioButton("Norvane ISP Device", column), "ispDeviceRadio");
  customerDevice_ = Named(new QRadioButton("Customer Device", column), "customerDeviceRadio");
  ispDevice_->hide();
  customerDevice_->hide();
  auto* identifiers = new QFormLayout;
  password_ = Named(new QLineEdit(column), "passwordField");
  password_->setEchoMode(QLineEdit::Password);
  // Up to eight characters for the password, and four for each identifier: enough for four hex
  // digits of a 16-bit value.
  password_->setMaxLength(8);
  vid_ = Named(new QLineEdit(column), "vidField");
  pid_ = Named(new QLineEdit(column), "pidField");
  vid_->setMaxLength(4);
  pid_->setMaxLength(4);
  passwordLabel_ = new QLabel("&Password", column);
  // The buddy makes the label's Alt mnemonic move focus to its field.
  passwordLabel_->setBuddy(password_);
  auto* vidLabel = new QLabel("&VID", column);
  vidLabel->setBuddy(vid_);
  auto* pidLabel = new QLabel("P&ID", column);
  pidLabel->setBuddy(pid_);
  identifiers->addRow(passwordLabel_, password_);
  identifiers->addRow(vidLabel, vid_);
  identifiers->addRow(pidLabel, pid_);
  layout->addLayout(identifiers);
  layout->addWidget(BuildCodeSecurity());

  rollingEnable_ = Named(new QCheckBox("Enable &Rolling Code", column), "rollingCodeCheck");
  setRolling_ = Named(new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                      "Set Rolling &Code", column),
                      "setRollingCodeButton");
  MakeBold(setRolling_);
  encryption_ = Named(new QCheckBox("Enable Encryption", column), "encryptionCheck");
  encryption_->hide();
  layout->addWidget(rollingEnable_);
  layout->addWidget(setRolling_);
  layout->addStretch();

  connect(loadFile_, &QPushButton::clicked, this, &CNVU100_ISPDlg::OnLoadFile);
  connect(start_, &QPushButton::clicked, this, &CNVU100_ISPDlg::OnStart);
  connect(stop_, &QPushButton::clicked, this, &CNVU100_ISPDlg::OnStop);
  connect(testButton_, &QPushButton::clicked, this, &CNVU100_ISPDlg::OnTestButton);
  connect(setRolling_, &QPushButton::clicked, this, &CNVU100_ISPDlg::OnSetRollingCode);
  connect(ispDevice_, &QRadioButton::clicked, this, [this] {
    // Writes the maker's vendor identifier as four upper-case hex digits padded with zeros (0x1A2
    // gives "01A2"), and a fixed product identifier.
    vid_->setText(QString("%1").arg(chips::kMakerVendorId, 4, 16, QChar('0')).toUpper());
    pid_->setText("7300");
    // Clears the VID/PID flag, then Refresh brings the controls in line with the changed flags.
    // The cast is needed because ~ promotes the flag to int.
    flags_ = static_cast<uint8_t>(flags_ & ~workflow::kVidPidEnabled);
    Refresh();
  });
  connect(customerDevice_, &QRadioButton::clicked, this, [this] {
    // Sets the VID/PID flag and leaves whatever identifiers are already typed.
    flags_ |= workflow::kVidPidEnabled;
    Refresh();
  });
  return column;
}

// Four radios, CS0 to CS3, each registered in the button group with its level as id. idClicked
// hands that id straight to OnCodeSecurity. The group keeps one level checked at a time, and the &
// before the digit makes Alt+0 to Alt+3 the shortcuts.
QGroupBox* CNVU100_ISPDlg::BuildCodeSecurity() {
  auto* group = Named(new QGroupBox("Code Security", this), "codeSecurityGroup");
  auto* layout = new QHBoxLayout(group);
  auto* buttons = new QButtonGroup(group);
  for (int level = 0; level < 4; ++level) {
    cs_[level] = new QRadioButton(QString("CS&%1").arg(level), group);
    cs_[level]->setObjectName(QString("cs%1").arg(level));
    MakeBold(cs_[level]);
    buttons->addButton(cs_[level], level);
    layout->addWidget(cs_[level]);
  }
  connect(buttons, &QButtonGroup::idClicked, this, &CNVU100_ISPDlg::OnCodeSecurity);
  return group;
}

QWidget* CNVU100_ISPDlg::BuildRightColumn() {
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  statusText_ = Named(new QLabel(column), "statusText");
  MakeBold(statusText_);
  QFont font = statusText_->font();
  font.setPointSizeF(font.pointSizeF() * 1.3);
  statusText_->setFont(font);
  QPalette palette = statusText_->palette();
  // Colours the status text through its palette's WindowText role.
  palette.setColor(QPalette::WindowText, QColor(0x00, 0x50, 0xB0));
  statusText_->setPalette(palette);
  progress_ = Named(new QProgressBar(column), "progressBar");
  progress_->setRange(0, 100);
  progress_->setValue(0);
  // Shows as "Step 42%" for a value of 42 in the 0 to 100 range.
  progress_->setFormat("Step %p%");
  overall_ = Named(new QProgressBar(column), "overallProgress");
  // Starts at 0 of a maximum of 1, so the format reads "0 of 1 devices done".
  overall_->setRange(0, 1);
  overall_->setValue(0);
  overall_->setFormat("%v of %m devices done");
  log_ = Named(new QListWidget(column), "logList");
  log_->setMinimumWidth(420);
  // Long lines (a file's path and its fault) wrap instead of running off the edge.
  log_->setWordWrap(true);
  // No elision and no horizontal scroll bar leave word wrap as the only way a long line can fit.
  log_->setTextElideMode(Qt::ElideNone);
  log_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(statusText_);
  layout->addWidget(progress_);
  layout->addWidget(overall_);
  layout->addWidget(log_, 1);
  return column;
}

// The File menu's Load File reaches the same OnLoadFile as the button. Save Log takes the
// platform's Save shortcut. Exit calls close, so it passes through closeEvent like any other
// close. About goes through the injected prompts. RebuildRecentMenu must come last, after
// recentMenu_ exists.
void CNVU100_ISPDlg::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  loadAction_ = file->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), "&Load File...",
                                this, &CNVU100_ISPDlg::OnLoadFile);
  recentMenu_ = file->addMenu("&Recent Files");
  file->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), "&Save Log...",
                  QKeySequence::Save, this, &CNVU100_ISPDlg::OnSaveLog);
  file->addSeparator();
  file->addAction("E&xit", QKeySequence::Quit, this, &QWidget::close);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction("&About ISP Tool...", this, [this] { options_.prompts.about(this); });
  RebuildRecentMenu();
}

// Fills the menu with one numbered action per recent file, for example "&1  chip  path", giving
// Alt+1 and so on. Each lambda holds its own copy of the entry, so it still loads that chip and
// path after the list changes.
void CNVU100_ISPDlg::RebuildRecentMenu() {
  recentMenu_->clear();
  const QVector<RecentFile> files = recent_.Files();
  for (int i = 0; i < files.size(); ++i) {
    const RecentFile file = files[i];
    // The two-string arg fills %2 and %3 in one pass, so a '%' inside a chip name or path is not
    // substituted again.
    recentMenu_->addAction(QString("&%1  %2  %3").arg(i + 1).arg(file.chipName, file.path), this,
                           [this, file] { LoadImageFor(file.chipName, file.path); });
  }
  // The menu is enabled only with at least one entry, outside built-in mode, and while Load File
  // is allowed. This state is worked out only when the menu is rebuilt.
  recentMenu_->setEnabled(!files.isEmpty() && !BuiltInMode() &&
                          (flags_ & workflow::kLoadFileEnabled) != 0);
}

void CNVU100_ISPDlg::BuildStatusBar() {
  pathPane_ = Named(new QLabel("None", this), "pathPane");
  connectionPane_ = Named(new QLabel(this), "connectionPane");
  summaryPane_ = Named(new QLabel(this), "summaryPane");
  // The path pane gets twice the stretch of each of the other two panes, and reads "None" until an
  // image is loaded.
  statusBar()->addWidget(pathPane_, 2);
  statusBar()->addWidget(connectionPane_, 1);
  statusBar()->addWidget(summaryPane_, 1);
}

}  // namespace nvkit::usbwriter::gui
