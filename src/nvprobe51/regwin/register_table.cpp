/*
 * Reads the register window's layout from an INI file. A section name is chosen in this order: the
 * customer line's first field, the chip ID in hex, or "Default". Its `name`_GROUP section gives a
 * comma-separated "Group" list, which becomes the group records and their expanded flags. Its
 * `name`_ITEMS section gives ItemN lines, each adding an item record and a special-register entry.
 * TableReader fills one RegisterLayout in place, and a fallback to the default layout clears and
 * refills that same layout. LinkNames must run once the group names are stored, because the group
 * records point into those strings.
 */
#include "regwin/register_table.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "common/common_use_fun.h"
#include "platform/ini_profile.h"

namespace nvkit::nvprobe51 {
namespace {

// An item line needs at least six comma-separated fields: group, code (hex), name, PC flag,
// editable flag and SFR address (hex). Any further fields are ignored.
constexpr std::size_t kItemFields = 6;
constexpr uint8_t kItemKind = 1;

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> pieces;
  CCommonUseFun().SplitText(text, ",", pieces);
  return pieces;
}

// The leading number of `text` in `base`, 0 when it has none (as the C library reads it).
uint32_t Number(const std::string& text, int base) {
  uint32_t value = 0;
  std::string_view view(text);
  // from_chars does not accept a "0x" prefix, so it is removed for base 16; "0xE0" reads as 224.
  if (base == 16 && (view.starts_with("0x") || view.starts_with("0X"))) view.remove_prefix(2);
  std::from_chars(view.data(), view.data() + view.size(), value, base);
  return value;
}

std::string Read(const std::string& file, const std::string& section, const std::string& key) {
  return CCommonUseFun().LoadIniItem(section, key, file, false);
}

class TableReader {
 public:
  TableReader(const std::string& file, RegisterLayout& layout) : file_(file), layout_(layout) {}

  // Reads `name`_GROUP and `name`_ITEMS; false when the group list is empty.
  bool ReadSections(const std::string& name, bool isDefault) {
    const std::string groupSection = name + "_GROUP";
    const std::vector<std::string> names = Split(Read(file_, groupSection, "Group"));
    if (names.empty()) return false;
    layout_.groupNames.clear();
    layout_.groups.clear();
    layout_.items.clear();
    for (const std::string& group : names) {
      // Groups past the tenth are dropped, and each name is cut to 19 characters.
      if (layout_.groupNames.size() == kMaxGroups) break;
      layout_.groupNames.push_back(group.substr(0, kMaxGroupName));
      const auto expanded = static_cast<uint8_t>(
          platform::IniReadInt(file_, groupSection, fmt::format("{}_Expend", group), 0));
      layout_.groups.push_back(AgRegisterGroup{0, expanded, nullptr});
    }
    layout_.LinkNames();
    ReadItems(name + "_ITEMS", isDefault);
    return true;
  }

  void ReadDefault() { ReadSections("Default", true); }

 private:
  void ReadItems(const std::string& section, bool isDefault) {
    // ItemNum is capped at kMaxItems; a missing ItemNum reads as 0, which leaves no items.
    const int count = std::min<int>(platform::IniReadInt(file_, section, "ItemNum", 0),
                                    static_cast<int>(kMaxItems));
    for (int i = 0; i < count; ++i) {
      const std::vector<std::string> fields = Split(Read(file_, section, fmt::format("Item{}", i)));
      if (fields.size() < kItemFields) {
        // An incomplete chip table ends here; the default layout takes over.
        if (!isDefault) ReadDefault();
        return;
      }
      AddItem(fields);
    }
  }

  void AddItem(const std::vector<std::string>& fields) {
    AgRegisterItem item{};
    item.kind = kItemKind;
    item.group = static_cast<uint16_t>(Number(fields[0], 10));
    item.number = static_cast<uint16_t>(Number(fields[1], 16));
    const std::string name = fields[2].substr(0, kMaxItemName);
    std::memcpy(item.name, name.data(), name.size());
    item.isProgramCounter = static_cast<uint8_t>(Number(fields[3], 10));
    item.isEditable = static_cast<uint8_t>(Number(fields[4], 10));
    layout_.items.push_back(item);
    const uint16_t code = item.number;  // a packed field: no reference may bind to it
    layout_.specialRegisters.emplace_back(code, name,
                                          static_cast<uint8_t>(Number(fields[5], 16)));
  }

  const std::string& file_;
  RegisterLayout& layout_;
};

}  // namespace

// This is a linear search, so with duplicate codes the first item line wins.
const CSpecialReg* RegisterLayout::Special(uint16_t code) const {
  const auto found = std::find_if(specialRegisters.begin(), specialRegisters.end(),
                                  [code](const CSpecialReg& reg) { return reg.Code() == code; });
  return found == specialRegisters.end() ? nullptr : &*found;
}

void RegisterLayout::LinkNames() {
  // The loop is bounded by both sizes, so vectors of unequal length are never read past their end.
  for (std::size_t i = 0; i < groups.size() && i < groupNames.size(); ++i) {
    // These pointers stay valid only while groupNames is neither reallocated nor copied.
    groups[i].name = groupNames[i].c_str();
  }
}

RegisterLayout ReadRegisterTable(const std::string& file, uint32_t chipId,
                                 const std::string& customerLine) {
  RegisterLayout layout;
  TableReader reader(file, layout);
  // Chip ID 0 reads only the default layout.
  if (chipId == 0) {
    reader.ReadDefault();
    return layout;
  }
  std::string name;
  if (!customerLine.empty()) {
    const std::vector<std::string> items = Split(customerLine);
    // A customer line with fewer than two fields yields an empty layout, not the default one.
    if (items.size() < 2) return layout;
    name = items[0];
  } else {
    // For example, chip ID 0x8051 selects "0x8051_GROUP" and "0x8051_ITEMS", written in lowercase
    // hex without leading zeros.
    name = fmt::format("0x{:x}", chipId);
  }
  if (!reader.ReadSections(name, false)) reader.ReadDefault();
  return layout;
}

}  // namespace nvkit::nvprobe51
