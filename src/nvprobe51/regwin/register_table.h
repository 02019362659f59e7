// RegisterTable.ini: the register window's groups and items per chip ID, per customer device
// name, or the default layout; read into the records the IDE's register window takes.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nvkit::nvprobe51 {

inline constexpr const char* kRegisterTableFile = "RegisterTable.ini";
inline constexpr std::size_t kMaxGroups = 10;
inline constexpr std::size_t kMaxItems = 200;
inline constexpr std::size_t kMaxGroupName = 19;
inline constexpr std::size_t kMaxItemName = 15;

// Item codes with a fixed meaning; every other code is an SFR item.
inline constexpr uint16_t kItemR0 = 0xE0;
inline constexpr uint16_t kItemR7 = 0xE7;
inline constexpr uint16_t kItemPc = 0xF0;
inline constexpr uint16_t kItemS1 = 0xF1;
inline constexpr uint16_t kItemS3 = 0xF2;
inline constexpr uint16_t kItemS2 = 0xF3;
inline constexpr uint16_t kItemS0 = 0xF4;

// One item line's register: code, name and SFR address.
class CSpecialReg {
 public:
  CSpecialReg(uint16_t code, std::string name, uint8_t sfrAddress)
      : code_(code), name_(std::move(name)), sfrAddress_(sfrAddress) {}
  uint16_t Code() const { return code_; }
  const std::string& Name() const { return name_; }
  uint8_t SfrAddress() const { return sfrAddress_; }

 private:
  uint16_t code_;
  std::string name_;
  uint8_t sfrAddress_;
};

struct RegisterLayout {
  std::vector<std::string> groupNames;  // own the texts the group records point at
  std::vector<AgRegisterGroup> groups;
  std::vector<AgRegisterItem> items;
  std::vector<CSpecialReg> specialRegisters;

  const CSpecialReg* Special(uint16_t code) const;
  // Points the group records at the names (again, after the layout was copied).
  void LinkNames();
};

// Reads the layout from `file`: by the customer chip line's device name when that line is not
// empty, by `chipId` otherwise, the default layout when the chip has no "Group" (or chipId 0).
RegisterLayout ReadRegisterTable(const std::string& file, uint32_t chipId,
                                 const std::string& customerLine);

}  // namespace nvkit::nvprobe51
