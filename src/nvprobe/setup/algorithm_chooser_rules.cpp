/*
 * Builds the flash-algorithm chooser's list from two sources, the pack algorithms the IDE lists
 * and the matching files in the driver's flash folder, and loads each one's device description.
 * Init resets and refills the rows, candidates and skipped files. Choose selects a candidate by
 * row and returns its expanded path. Accept loads the chosen description again and fills the
 * options' next algorithm entry from it.
 */
#include "setup/algorithm_chooser_rules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "flash/device_description.h"
#include "platform/paths.h"
#include "platform/text_basics.h"
#include "setup/algorithm_texts.h"

namespace nvkit::nvprobe {
namespace {

bool OfferedName(const std::string& name) {
  const std::string_view prefix(kFlashFolderPrefix);
  const std::string_view suffix(kFlashFolderSuffix);
  // Both parts are compared without case. The length check keeps the prefix and suffix from
  // overlapping.
  return name.size() >= prefix.size() + suffix.size() &&
         platform::EqualsIgnoreCase(std::string_view(name).substr(0, prefix.size()), prefix) &&
         platform::EndsWithIgnoreCase(name, suffix);
}

// The file name without folder and extension.
std::string Stem(const std::string& path) {
  std::string name = platform::FileName(path);
  // Only the last dot counts, so "a.b.flm" gives "a.b".
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::vector<std::string> FlashFolderAlgorithms(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  // With the error_code overload, a missing or unreadable folder yields no entries instead of
  // throwing.
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (OfferedName(name) && item.is_regular_file(error)) paths.push_back(item.path().string());
  }
  // Sorting makes the folder's rows independent of the order the file system returns them in.
  std::sort(paths.begin(), paths.end());
  return paths;
}

void AlgorithmChooserRules::Offer(const std::string& path, bool fromPack) {
  std::string error;
  const std::optional<FlashDevice> device = LoadDeviceDescription(path, error);
  // A file whose description fails to load is kept in skipped with its reason and gets no row.
  if (!device) {
    skipped_.push_back({path, error});
    return;
  }
  // Rows keep growing past kMaxCandidates but candidates do not, so Choose rejects any row beyond
  // the candidate list.
  if (candidates_.size() < kMaxCandidates) {
    // Flash-folder paths are passed through KeepPath before they are stored; pack paths are stored
    // as given.
    candidates_.push_back({fromPack ? path : host_.KeepPath(path), fromPack});
  }
  rows_.push_back({device->deviceName, DeviceTypeText(device->deviceType),
                   FormatSize(device->deviceSize), fromPack ? kPackOrigin : kFlashFolderOrigin});
}

void AlgorithmChooserRules::Init() {
  rows_.clear();
  candidates_.clear();
  skipped_.clear();
  // The earlier choice is dropped because candidate indices change with the refill.
  chosen_.reset();
  for (const std::string& path : host_.PackAlgorithms()) {
    // Pack entries come first, so their rows precede the flash folder's; empty entries, from null
    // names in the IDE's list, are skipped.
    if (!path.empty()) Offer(path, true);
  }
  const std::string folder =
      std::filesystem::path(DriverFlashFolder(options_)).lexically_normal().string();
  for (const std::string& path : FlashFolderAlgorithms(folder)) {
    Offer(path, false);
  }
}

std::string AlgorithmChooserRules::Choose(int row) {
  chosen_.reset();
  // An out-of-range row also clears the previous choice and returns an empty path.
  if (row < 0 || static_cast<std::size_t>(row) >= candidates_.size()) return {};
  chosen_ = static_cast<std::size_t>(row);
  return host_.ExpandPath(candidates_[*chosen_].path);
}

std::optional<FlashDevice> AlgorithmChooserRules::Accept(DriverOptions& options) {
  // With nothing chosen or the algorithm table full, the options stay untouched.
  if (!chosen_ || options.algoCount >= kMaxAlgorithms) return std::nullopt;
  const AlgorithmCandidate& candidate = candidates_[*chosen_];
  std::string error;
  // The description is loaded again from the stored path, so the entry reflects the file as it is
  // now.
  std::optional<FlashDevice> device = LoadDeviceDescription(candidate.path, error);
  if (!device) return std::nullopt;
  // The entry at algoCount is filled, and algoCount itself is left as it was.
  FlashAlgoEntry& entry = options.algorithms[options.algoCount];
  entry.fileName = Stem(candidate.path).substr(0, kAlgoFileNameLength);
  entry.description = device->deviceName.substr(0, kAlgoDescriptionLength);
  entry.deviceType = device->deviceType;
  entry.start = device->deviceStart;
  entry.size = device->deviceSize;
  // Only a pack algorithm keeps its path; a flash-folder entry stores an empty path.
  entry.path = candidate.fromPack ? candidate.path.substr(0, kAlgoPathLength) : std::string();
  return device;
}

}  // namespace nvkit::nvprobe
