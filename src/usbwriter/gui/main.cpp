// UsbWriter: the Qt window of the ISP programmer. Finds real chips through hidraw, or simulated
// ones when NV_VHID_SOCKET is set.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

#include "platform/paths.h"
#include "platform/qt/qt_message_box.h"
#include "usbwriter/gui/built_in_resources_qt.h"
#include "usbwriter/gui/command_line.h"
#include "usbwriter/gui/main_window.h"
#include "usbwriter/gui/screenshots.h"

namespace {

namespace gui = nvkit::usbwriter::gui;

// Pictures are made with no one to answer a box: a box ends the program with its text.
int MakeScreenshots(const gui::CommandLine& line, gui::WindowOptions options,
                    const std::function<void(gui::CNVU100_ISPDlg&)>& preload) {
  // Boxes are recorded instead of shown; any recorded box becomes part of the error below.
  nvkit::platform::ScriptedMessageBox unanswered;
  options.boxes = &unanswered;
  QString error;
  const QStringList written = gui::RenderScreenshots(QString::fromStdString(line.screenshots),
                                                     options, preload, error);
  // Each box's text is appended as its own line of the error.
  for (const auto& box : unanswered.Boxes())
    error += (error.isEmpty() ? "" : "\n") + QString::fromStdString(box.text);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "UsbWriter: %s\n", qPrintable(error));
    return 1;
  }
  // Written file paths go to standard output, one per line, only when nothing failed.
  for (const QString& path : written) std::printf("%s\n", qPrintable(path));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  // Reading the command line before QApplication lets help, version and refusals work without a
  // display.
  const std::optional<gui::CommandLine> line = gui::ReadCommandLine(argc, argv, exitCode);
  if (!line) return exitCode;
  QApplication application(argc, argv);
  QApplication::setOrganizationName("NV Kit");
  QApplication::setApplicationName("UsbWriter");

  nvkit::platform::QtMessageBox boxes;
  gui::WindowOptions options;
  options.boxes = &boxes;
  // Nothing here means normal mode with Load File.
  options.builtIn = gui::BuiltInResourcesFromQt();
  options.tempFolder = nvkit::platform::TempFolder();
  options.password = line->password;
  // Settings live in UsbWriter.ini in the application's writable configuration folder.
  options.settingsFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                             .filePath("UsbWriter.ini");

  // The same preload runs for screenshots and for the shown window, loading --file for --chip when
  // given.
  const auto preload = [&](gui::CNVU100_ISPDlg& window) {
    if (!line->file.empty())
      window.LoadImageFor(QString::fromStdString(line->chip), QString::fromStdString(line->file));
  };
  // Screenshots return before the message-box sink is set, so their boxes stay scripted.
  if (!line->screenshots.empty()) return MakeScreenshots(*line, std::move(options), preload);
  // The sink is set only for the lifetime of the event loop and cleared before `boxes` goes out of
  // scope.
  nvkit::platform::SetMessageBoxSink(&boxes);
  gui::CNVU100_ISPDlg window(std::move(options));
  preload(window);
  window.show();
  const int result = QApplication::exec();
  nvkit::platform::SetMessageBoxSink(nullptr);
  return result;
}
