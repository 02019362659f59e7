// The files loaded last, each with the chip it was loaded for, and the folder of the last file
// dialog; kept in the program's settings file (not in the chips' settings).
#pragma once

#include <QString>
#include <QVector>

namespace nvkit::usbwriter::gui {

struct RecentFile {
  QString chipName;
  QString path;
};

class RecentFiles {
 public:
  static constexpr int kMaxFiles = 6;
  // `settingsFile`: an INI file; created on the first change.
  explicit RecentFiles(QString settingsFile) : settingsFile_(std::move(settingsFile)) {}

  QVector<RecentFile> Files() const;
  // Puts the file first; an older entry of the same path and chip goes.
  void Add(const RecentFile& file);
  // The last folder, or the nearest of its parents that still exists; empty when none does.
  QString LastFolder() const;
  void SetLastFolder(const QString& folder);
  // The chip chosen last in CHIP LIST.
  QString LastChip() const;
  void SetLastChip(const QString& chipName);

 private:
  QString settingsFile_;
};

}  // namespace nvkit::usbwriter::gui
