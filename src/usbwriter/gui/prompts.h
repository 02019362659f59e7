// The questions the main window asks the user besides message boxes: which chip, which file,
// which devices, the rolling-code settings. The window asks through these, so that tests can
// answer them; the defaults show the real dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace nvkit::usbwriter::gui {

struct Prompts {
  // CHIP LIST: the chosen name, nothing when cancelled. `chosen` is the name chosen before.
  std::function<std::optional<QString>(QWidget* parent, const QString& chosen)> chooseChip;
  // A file to read or write; an empty text when cancelled.
  std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter)>
      openFile;
  std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter)>
      saveFile;
  // DEVICE LIST over the instance strings: the device mask, nothing when cancelled.
  std::function<std::optional<int>(QWidget* parent, const QStringList& names)> chooseDevices;
  // The Rolling Code dialog on the settings file; mode 1 for the 32-bit chip types.
  std::function<void(QWidget* parent, const QString& settingsPath, int mode)> editRollingCode;
  // The About box.
  std::function<void(QWidget* parent)> about;
};

Prompts DialogPrompts();

}  // namespace nvkit::usbwriter::gui
