// UsbWriter: the Qt window of the ISP programmer. Finds real chips through hidraw, or simulated
// ones when NV_VHID_SOCKET is set.
#include <CLI/CLI.hpp>
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

#include "platform/paths.h"
#include "platform/qt/qt_message_box.h"
#include "usbwriter/chips/shipped_defaults.h"
#include "usbwriter/gui/built_in_resources_qt.h"
#include "usbwriter/gui/main_window.h"
#include "usbwriter/gui/screenshots.h"

int main(int argc, char** argv) {
  namespace gui = nvkit::usbwriter::gui;
  QApplication application(argc, argv);
  QApplication::setOrganizationName("NV Kit");
  QApplication::setApplicationName("UsbWriter");

  CLI::App app{"UsbWriter - program the maker's ISP chips through their USB boot firmware.",
               "UsbWriter"};
  std::string screenshots;
  std::string password = nvkit::usbwriter::chips::kShippedIspPassword;
  app.add_option("--screenshot", screenshots,
                 "render the main window and each dialog as PNG files into this folder, then exit");
  app.add_option("--password", password, "the ISP password filled in at start [shipped value]");
  std::string chip;
  std::string file;
  app.add_option("--chip", chip, "chip name of the chip-name table, for --file");
  app.add_option("--file", file, "image to load at start (.NVF, .hex or .bin)")
      ->needs(app.get_option("--chip"));
  CLI11_PARSE(app, argc, argv);

  nvkit::platform::QtMessageBox boxes;
  gui::WindowOptions options;
  options.boxes = &boxes;
  options.builtIn = gui::BuiltInResourcesFromQt();
  options.tempFolder = nvkit::platform::TempFolder();
  options.password = password;
  options.settingsFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                             .filePath("UsbWriter.ini");

  const auto preload = [&](gui::CNVU100_ISPDlg& window) {
    if (!file.empty())
      window.LoadImageFor(QString::fromStdString(chip), QString::fromStdString(file));
  };
  if (!screenshots.empty()) {
    QString error;
    const QStringList written =
        gui::RenderScreenshots(QString::fromStdString(screenshots), options, preload, error);
    for (const QString& path : written) std::printf("%s\n", qPrintable(path));
    if (!error.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(error));
    return error.isEmpty() ? 0 : 1;
  }
  nvkit::platform::SetMessageBoxSink(&boxes);
  gui::CNVU100_ISPDlg window(std::move(options));
  preload(window);
  window.show();
  const int result = QApplication::exec();
  nvkit::platform::SetMessageBoxSink(nullptr);
  return result;
}
