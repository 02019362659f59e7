/*
 * Builds the default Prompts, whose callbacks open the real Qt dialogs as children of the given
 * parent. WindowOptions uses it unless other callbacks are given. Chip and device choice return
 * nothing on cancel, and the chosen name or device mask on accept. The file prompts pass on
 * QFileDialog's path, which is empty on cancel. Rolling code and About simply run modally.
 */
#include "usbwriter/gui/prompts.h"

#include <QFileDialog>

#include "usbwriter/gui/about_dialog.h"
#include "usbwriter/gui/chip_list_dialog.h"
#include "usbwriter/gui/device_list_dialog.h"
#include "usbwriter/gui/rolling_code_dialog.h"

namespace nvkit::usbwriter::gui {

Prompts DialogPrompts() {
  Prompts prompts;
  prompts.chooseChip = [](QWidget* parent, const QString& chosen) -> std::optional<QString> {
    Chip_List dialog(chosen, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.ChosenName();
  };
  prompts.openFile = [](QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
  };
  prompts.saveFile = [](QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
  };
  prompts.chooseDevices = [](QWidget* parent, const QStringList& names) -> std::optional<int> {
    CDevice_List dialog(names, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.DeviceMask();
  };
  prompts.editRollingCode = [](QWidget* parent, const QString& settingsPath, int mode) {
    CRollingCodeDlg dialog(settingsPath, static_cast<RollingCodeMode>(mode), parent);
    // exec's result is dropped, so accept and cancel look the same to the caller.
    dialog.exec();
  };
  prompts.about = [](QWidget* parent) {
    CAboutDlg dialog(parent);
    dialog.exec();
  };
  return prompts;
}

}  // namespace nvkit::usbwriter::gui
