/*
 * Keeps the recent-file list, the last folder and the last chip in an INI file through QSettings,
 * opening a fresh QSettings object on every call so each read sees what the last write left. The
 * recent files are one string list whose entries read "chip<TAB>path". Add rebuilds that list from
 * Files() with the new entry first.
 */
#include "usbwriter/gui/recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace nvkit::usbwriter::gui {

namespace {

constexpr const char* kFilesKey = "RecentFiles";
constexpr const char* kFolderKey = "LastFolder";
constexpr const char* kChipKey = "LastChip";

}  // namespace

QVector<RecentFile> RecentFiles::Files() const {
  QSettings settings(settingsFile_, QSettings::IniFormat);
  QVector<RecentFile> files;
  for (const QString& entry : settings.value(kFilesKey).toStringList()) {
    // The entry is split at its first tab, so a path may itself hold tabs. An entry with no tab,
    // or with the tab first (an empty chip name), is skipped; "NVU102\tC:/a.nvf" gives chip NVU102
    // and path C:/a.nvf.
    const qsizetype tab = entry.indexOf('\t');
    if (tab > 0) files.push_back({entry.left(tab), entry.mid(tab + 1)});
  }
  return files;
}

void RecentFiles::Add(const RecentFile& given) {
  // The path is made absolute so that the same file reached through a relative path still matches
  // an older entry in the duplicate test below.
  const RecentFile file{given.chipName, QFileInfo(given.path).absoluteFilePath()};
  QStringList entries = {file.chipName + '\t' + file.path};
  for (const RecentFile& older : Files()) {
    if (older.chipName == file.chipName && older.path == file.path) continue;
    // kMaxFiles (6) includes the new entry, so at most five older entries survive, in their former
    // order.
    if (entries.size() < kMaxFiles) entries.push_back(older.chipName + '\t' + older.path);
  }
  QSettings settings(settingsFile_, QSettings::IniFormat);
  settings.setValue(kFilesKey, entries);
}

QString RecentFiles::LastFolder() const {
  QString folder = QSettings(settingsFile_, QSettings::IniFormat).value(kFolderKey).toString();
  // Walks up from a folder that no longer exists, for example /a/b/c to /a/b to /a. At the root,
  // absolutePath returns the folder itself, so the loop returns empty there instead of spinning.
  while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent == folder) return {};
    folder = parent;
  }
  return folder;
}

QString RecentFiles::LastChip() const {
  return QSettings(settingsFile_, QSettings::IniFormat).value(kChipKey).toString();
}

void RecentFiles::SetLastChip(const QString& chipName) {
  QSettings(settingsFile_, QSettings::IniFormat).setValue(kChipKey, chipName);
}

void RecentFiles::SetLastFolder(const QString& folder) {
  QSettings(settingsFile_, QSettings::IniFormat).setValue(kFolderKey, folder);
}

}  // namespace nvkit::usbwriter::gui
