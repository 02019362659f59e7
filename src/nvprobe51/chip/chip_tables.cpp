/*
 * Finds a chip's line in one of two INI tables and splits it into the device data. Standard parts
 * are looked up in the IDCODE section under 16 keys derived from the chip ID, and customer parts
 * in CUSTOMID under "ID" plus the customer code. The driver file's path decides which table and
 * mode apply.
 */
#include "chip/chip_tables.h"

#include <fmt/format.h>

#include <vector>

#include "common/common_use_fun.h"
#include "platform/ini_profile.h"
#include "platform/paths.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr std::size_t kValueBufferSize = 260;
constexpr uint32_t kKeysPerBase = 16;
constexpr uint32_t kBaseMask = 0xFFF0;

// An absent key yields the empty default; values are read through a 260-character buffer.
std::string ReadValue(const std::string& file, const char* section, const std::string& key) {
  return platform::IniReadString(file, section, key, "", kValueBufferSize);
}

std::string StandardLine(const std::string& file, uint32_t chipId) {
  // The first non-empty value among the 16 keys wins; chip 0x8A17 tries 0x8a10 up to 0x8a1f in
  // order.
  for (uint32_t i = 0; i < kKeysPerBase; ++i) {
    std::string line = ReadValue(file, "IDCODE", StandardKey(chipId, i));
    if (!line.empty()) return line;
  }
  return {};
}

}  // namespace

ChipMode ModeOfDriverPath(std::string_view driverPath) {
  return driverPath.find(kCustomerDriverMark) != std::string_view::npos ? ChipMode::kCustomer
                                                                        : ChipMode::kStandard;
}

bool CustomerCodeFitsMode(ChipMode mode, std::string_view customerCode) {
  // An exact match with the 32 zeros; in customer mode any other code fits, even an empty one.
  const bool standardCode = customerCode == kStandardCustomerCode;
  return mode == ChipMode::kStandard ? standardCode : !standardCode;
}

std::string StandardKey(uint32_t chipId, uint32_t index) {
  // The mask drops the low four bits and everything above bit 15, so 0x18A17 with index 3 gives
  // "0x8a13".
  return fmt::format("0x{:4x}", (chipId & kBaseMask) + index);
}

bool LookupChip(const std::string& root, ChipMode mode, uint32_t chipId,
                const std::string& customerCode, ChipTableData& data) {
  const bool customer = mode == ChipMode::kCustomer;
  const std::string file =
      platform::JoinPath(root, customer ? kCustomerTableFile : kStandardTableFile);
  std::string line =
      customer ? ReadValue(file, "CUSTOMID", "ID" + customerCode) : StandardLine(file, chipId);
  // Only the line of the mode used is kept; the other is cleared so an earlier lookup's line does
  // not remain.
  data.customerLine = customer ? line : std::string();
  data.standardLine = customer ? std::string() : line;
  data.tableVersion = ReadValue(file, "General", "Version");
  std::vector<std::string> items;
  CCommonUseFun().SplitText(line, ",", items);
  // When this returns false, version and chip lines have already been written into data.
  if (items.empty()) return false;
  data.deviceName = items[0];
  data.flashSize = items.size() > 1 ? items[1] : std::string();
  // Without a third item connectPayload keeps its earlier value, whereas flashSize is cleared.
  if (items.size() > 2) data.connectPayload = items[2];
  return true;
}

}  // namespace nvkit::nvprobe51
