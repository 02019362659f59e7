// The chooser "Add Flash Programming Algorithm" without its window: the candidates from the IDE's
// device packs and the driver's flash folder, the choice, and the table entry it fills.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash/flash_device.h"
#include "options/driver_options.h"
#include "setup/setup_host.h"

namespace nvkit::nvprobe {

inline constexpr std::size_t kMaxCandidates = 1500;
inline constexpr const char* kPackOrigin = "Device Family Package";
inline constexpr const char* kFlashFolderOrigin = "MDK Core";
// Files of the flash folder offered (the name test ignores case).
inline constexpr const char* kFlashFolderPrefix = "NVM";
inline constexpr const char* kFlashFolderSuffix = ".flm";

struct ChooserRow {
  std::string description;
  std::string typeText;
  std::string sizeText;
  std::string origin;
};

struct AlgorithmCandidate {
  std::string path;
  bool fromPack = false;
};

// An FLM file the chooser could not read, with the reason (shown apart from the list).
struct SkippedAlgorithm {
  std::string path;
  std::string reason;
};

class AlgorithmChooserRules {
 public:
  AlgorithmChooserRules(SetupHost& host, const DriverOptions& options)
      : host_(host), options_(options) {}

  // Lists the device packs' algorithms, then the flash folder's "NVM*.flm" files by name.
  void Init();
  const std::vector<ChooserRow>& Rows() const { return rows_; }
  const std::vector<AlgorithmCandidate>& Candidates() const { return candidates_; }
  const std::vector<SkippedAlgorithm>& Skipped() const { return skipped_; }

  // Selecting row `row` (-1: none): the text of the path field, "" when nothing is chosen.
  std::string Choose(int row);
  bool HasChoice() const { return chosen_.has_value(); }

  // "Add": fills entry `algoCount` of the table from the chosen file; its device, or nothing
  // (the dialog ends as cancelled) without a choice or when the file no longer reads.
  std::optional<FlashDevice> Accept(DriverOptions& options);

 private:
  void Offer(const std::string& path, bool fromPack);

  SetupHost& host_;
  const DriverOptions& options_;
  std::vector<ChooserRow> rows_;
  std::vector<AlgorithmCandidate> candidates_;
  std::vector<SkippedAlgorithm> skipped_;
  std::optional<std::size_t> chosen_;
};

// The flash folder's files whose names match "NVM*.flm" (ignoring case), sorted by name.
std::vector<std::string> FlashFolderAlgorithms(const std::string& folder);

}  // namespace nvkit::nvprobe
