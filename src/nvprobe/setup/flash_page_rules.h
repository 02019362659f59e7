// The Flash Download page without its window: the download functions, the RAM for algorithms,
// and the algorithm table rebuilt from the FLM files it names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options/driver_options.h"
#include "platform/message_box.h"
#include "setup/algorithm_chooser_rules.h"
#include "setup/setup_host.h"

namespace nvkit::nvprobe {

inline constexpr const char* kNotAlignedText =
    "Number must be DWORD aligned !\nThe previous value will be restored.\n";

enum class EraseMode { kFullChip, kSectors, kNone };

struct AlgorithmRow {
  std::string description;
  std::string typeText;
  std::string sizeText;
  std::string rangeText;
};

class FlashPageRules {
 public:
  // Edits `options` in place.
  FlashPageRules(DriverOptions& options, SetupHost& host, platform::MessageBoxSink& boxes)
      : options_(options), host_(host), boxes_(boxes) {}

  // Rebuilds the table from the FLM files: entries whose file does not read drop out.
  void Init();
  const std::vector<AlgorithmRow>& Rows() const { return rows_; }
  bool AddEnabled() const { return options_.algoCount < kMaxAlgorithms; }

  EraseMode Erase() const;
  void SetErase(EraseMode mode);
  bool Function(uint32_t bit) const { return (options_.flashOptions & bit) != 0; }
  void SetFunction(uint32_t bit, bool on);

  // The RAM fields' further rules: false (after the alignment box) when refused.
  bool CheckRamStart(uint32_t value);
  bool CheckRamSize(uint32_t value);
  void SetRamStart(uint32_t value) { options_.algoRamStart = value; }
  void SetRamSize(uint32_t value) { options_.algoRamSize = static_cast<uint16_t>(value); }

  // The entry of a table row, for the fields under the list.
  const FlashAlgoEntry& Entry(int row) const {
    return options_.algorithms[static_cast<std::size_t>(row)];
  }
  // The fields under the list store into entry `row` and update its address range.
  void SetEntryStart(int row, uint32_t start);
  void SetEntrySize(int row, uint32_t size);

  // "Add" after the chooser ended with OK: the row of the entry it filled; false when it did not.
  bool AddChosen(AlgorithmChooserRules& chooser);
  // Removes the entries of `rows` (any order).
  void Remove(std::vector<int> rows);

 private:
  AlgorithmRow RowOf(const FlashAlgoEntry& entry, uint32_t deviceSize) const;
  bool Aligned(uint32_t value);
  void RemoveEntry(std::size_t index);

  DriverOptions& options_;
  SetupHost& host_;
  platform::MessageBoxSink& boxes_;
  std::vector<AlgorithmRow> rows_;
};

}  // namespace nvkit::nvprobe
