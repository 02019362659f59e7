// Pictures of the program's windows for the documentation and for looking at them: the main
// window and each dialog rendered to PNG files without user interaction.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace nvkit::usbwriter::gui {

struct WindowOptions;
class CNVU100_ISPDlg;

// Writes main-window.png, chip-list.png, device-list.png, rolling-code.png and about.png into
// `folder` (created when missing); `prepare` puts the main window into the state to show.
// Returns the files written; `error` says what failed.
QStringList RenderScreenshots(const QString& folder, const WindowOptions& options,
                              const std::function<void(CNVU100_ISPDlg&)>& prepare, QString& error);

}  // namespace nvkit::usbwriter::gui
