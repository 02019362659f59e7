/*
 * Renders each window to a PNG file. Render shows the widget and processes pending events so that
 * layout and painting happen, then grabs, saves and hides it. RenderScreenshots prepares the main
 * window through `prepare`, then builds the chip list, the device list, the rolling-code dialog
 * over a scratch settings file and the About box. Each one goes through the `save` lambda, which
 * collects the written paths.
 */
#include "usbwriter/gui/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/ini_profile.h"
#include "usbwriter/gui/about_dialog.h"
#include "usbwriter/gui/chip_list_dialog.h"
#include "usbwriter/gui/device_list_dialog.h"
#include "usbwriter/gui/main_window.h"
#include "usbwriter/gui/rolling_code_dialog.h"
#include "usbwriter/rolling/rolling_code.h"

namespace nvkit::usbwriter::gui {

namespace {

bool Render(QWidget& widget, const QString& path) {
  widget.show();
  QApplication::processEvents();
  const bool saved = widget.grab().save(path, "PNG");
  widget.hide();
  return saved;
}

}  // namespace

QStringList RenderScreenshots(const QString& folder, const WindowOptions& options,
                              const std::function<void(CNVU100_ISPDlg&)>& prepare, QString& error) {
  QStringList written;
  // If the folder cannot be made, the list comes back empty with `error` set.
  if (!QDir().mkpath(folder)) {
    error = folder + ": the folder cannot be created";
    return written;
  }
  const QDir out(folder);
  const auto save = [&](QWidget& widget, const QString& name) {
    const QString path = out.filePath(name);
    if (Render(widget, path)) {
      written.push_back(path);
    } else {
      // A failure does not stop the rest. Each failure overwrites `error`, so it holds the last
      // one.
      error = path + ": cannot be written";
    }
  };
  CNVU100_ISPDlg window(options);
  window.resize(760, 520);
  if (prepare) prepare(window);
  save(window, "main-window.png");
  Chip_List chips("NVU102");
  save(chips, "chip-list.png");
  CDevice_List devices(
      {"1-1.2:1.0  serial NV0001", "1-1.3:1.0  serial NV0002", "1-1.4:1.0  serial NV0003"});
  save(devices, "device-list.png");
  // The scratch folder lasts until the function returns; the dialog reads the file in its
  // constructor. Word length 2 in four-digit mode allows 8 digits, so "00001234" fits.
  QTemporaryDir scratch;
  const std::string settings = QDir(scratch.path()).filePath("FIRMWARE.INI").toStdString();
  platform::IniWriteString(settings, rolling::kSection, "Address", "0x1F00");
  platform::IniWriteString(settings, rolling::kSection, "Word_Length", "2");
  platform::IniWriteString(settings, rolling::kSection, "Count", "00001234");
  platform::IniWriteString(settings, rolling::kSection, "Step", "1");
  CRollingCodeDlg rolling(QString::fromStdString(settings), RollingCodeMode::kFourDigitWords);
  save(rolling, "rolling-code.png");
  CAboutDlg about;
  save(about, "about.png");
  return written;
}

}  // namespace nvkit::usbwriter::gui
