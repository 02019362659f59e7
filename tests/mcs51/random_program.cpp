#include "tests/mcs51/random_program.h"

#include <algorithm>
#include <random>
#include <span>

#include "sim/mcs51/instruction_set.h"

namespace nvkit::test {

namespace {

using sim::mcs51::kUndefinedOpcode;
using sim::mcs51::OpcodeLength;

enum class Field : uint8_t { kImmediate, kDirect, kBit, kRelative, kAddress11, kAddress16 };

// What each operand byte of `opcode` is, in encoding order (an address16 takes two bytes).
std::vector<Field> Fields(uint8_t opcode) {
  const uint8_t row = opcode >> 4;
  const uint8_t column = opcode & 0x0F;
  if (column == 1) return {Field::kAddress11};
  switch (opcode) {
    case 0x02:
    case 0x12:
      return {Field::kAddress16};  // clang-format off
    case 0x10: case 0x20: case 0x30: return {Field::kBit, Field::kRelative};
    case 0x40: case 0x50: case 0x60: case 0x70: case 0x80: return {Field::kRelative};
    case 0x42: case 0x52: case 0x62: case 0xC0: case 0xD0: return {Field::kDirect};
    case 0x43: case 0x53: case 0x63: case 0x75: return {Field::kDirect, Field::kImmediate};
    case 0x72: case 0x82: case 0x92: case 0xA0: case 0xA2: case 0xB0: case 0xB2: case 0xC2:
    case 0xD2: return {Field::kBit};
    case 0x85: return {Field::kDirect, Field::kDirect};
    case 0x90: return {Field::kImmediate, Field::kImmediate};
    case 0xB5: case 0xD5: return {Field::kDirect, Field::kRelative};
    default: break;  // clang-format on
  }
  if (column < 4 || OpcodeLength(opcode) == 1) return {};
  if (row == 0x0B) return {Field::kImmediate, Field::kRelative};
  if (row == 0x0D) return {Field::kRelative};
  if (column == 4 || row == 0x07) return {Field::kImmediate};
  return {Field::kDirect};  // column 5 of the ALU rows; MOV direct,@Ri/Rn; MOV @Ri/Rn,direct
}

constexpr std::array<uint8_t, 6> kCoreSfrs = {0x81, 0x82, 0x83, 0xD0, 0xE0, 0xF0};

struct Item {
  std::vector<uint8_t> bytes;  // operand bytes left 0 where a target goes
  int relativeAt = -1;         // index of a relative offset byte
  int absoluteAt = -1;         // index of an addr11 (low byte) or addr16 field
  bool address11 = false;
  size_t targetAfter = 0;  // the target lies after item i + targetAfter
  bool inside = false;     // inside a RET or JMP @A+DPTR sequence: never a target
  bool leading = false;    // jumps to the next possible boundary
  uint16_t address = 0;
};

constexpr size_t kItemsPerGap = 22;
constexpr size_t kClosingAddress = 0x740;

class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  RandomProgram Make(unsigned count, std::span<const uint8_t> leading) {
    for (uint8_t opcode : leading) {
      const size_t first = items_.size();
      AddInstruction(opcode);
      for (size_t i = first; i < items_.size(); ++i) items_[i].leading = true;
    }
    while (items_.size() < count) {
      // Gaps spread the block over its 2 KiB page, so that AJMP and ACALL reach every page
      // number their opcodes encode.
      if (items_.size() % kItemsPerGap == kItemsPerGap - 1) AddGap();
      AddInstruction(RandomOpcode());
    }
    // The closing LJMP lies in the page's last 256 bytes, so AJMP/ACALL to page 7 find a target.
    for (size_t size = Size(); size < kClosingAddress; size = Size())
      AddGap(static_cast<uint8_t>(std::min<size_t>(127, kClosingAddress - size - 2)));
    items_.push_back({{0x02, 0x00, 0x00}});  // LJMP 0
    Place();
    RandomProgram program;
    for (size_t i = 0; i < items_.size(); ++i) {
      const std::vector<uint8_t> bytes = Resolve(i);
      program.code.insert(program.code.end(), bytes.begin(), bytes.end());
    }
    for (uint8_t& byte : program.idata) byte = Byte();
    return program;
  }

 private:
  uint8_t Byte() { return static_cast<uint8_t>(random_()); }
  uint8_t RandomOpcode() {
    uint8_t opcode = kUndefinedOpcode;
    while (opcode == kUndefinedOpcode) opcode = Byte();
    return opcode;
  }
  uint8_t Direct() {
    const uint8_t pick = Byte();
    return pick < 0xE0 ? pick & 0x7F : kCoreSfrs[pick % kCoreSfrs.size()];
  }
  uint8_t Bit() {
    const uint8_t pick = Byte();
    if (pick < 0xC0) return pick & 0x7F;
    return static_cast<uint8_t>(kCoreSfrs[3 + pick % 3] | (pick >> 3 & 7));
  }

  size_t Size() const {
    size_t size = 0;
    for (const Item& item : items_) size += item.bytes.size();
    return size;
  }

  // SJMP over never-executed filler bytes.
  void AddGap() { AddGap(static_cast<uint8_t>(64 + Byte() % 64)); }
  void AddGap(uint8_t length) {
    Item gap{{0x80, length}};
    for (uint8_t i = 0; i < length; ++i) gap.bytes.push_back(Byte());
    items_.push_back(gap);
  }

  // A return needs two bytes of return address on the stack: MOV 0x30,#lo / PUSH 0x30 /
  // MOV 0x30,#hi / PUSH 0x30 take a target filled in by Resolve.
  void AddInstruction(uint8_t opcode) {
    if (opcode == 0x22 || opcode == 0x32) {
      Item low{{0x75, 0x30, 0x00}};
      low.absoluteAt = 2;
      low.targetAfter = 4;
      items_.push_back(low);
      Item high{{0x75, 0x30, 0x00}};
      high.absoluteAt = -2;  // high byte of the same target as the item two before
      for (Item item : {Item{{0xC0, 0x30}}, high, Item{{0xC0, 0x30}}, Item{{opcode}}}) {
        item.inside = true;
        items_.push_back(item);
      }
      return;
    }
    if (opcode == 0x73) {  // JMP @A+DPTR: DPTR = target - A
      items_.push_back({{0x74, Byte()}});
      Item dptr{{0x90, 0x00, 0x00}};
      dptr.absoluteAt = 1;
      dptr.targetAfter = 1;
      dptr.inside = true;
      items_.push_back(dptr);
      Item jump{{0x73}};
      jump.inside = true;
      items_.push_back(jump);
      return;
    }
    if (opcode == 0x93) {  // MOVC A,@A+DPTR: s51 does not wrap A+DPTR at 64 KiB, so keep it below
      items_.push_back({{0x53, 0x83, 0x7F}});  // ANL DPH,#0x7F
      Item read{{0x93}};
      read.inside = true;
      items_.push_back(read);
      return;
    }
    Item item{{opcode}};
    for (Field field : Fields(opcode)) AddField(item, field);
    items_.push_back(item);
  }

  void AddField(Item& item, Field field) {
    const int at = static_cast<int>(item.bytes.size());
    switch (field) {
      case Field::kImmediate:
        item.bytes.push_back(Byte());
        break;
      case Field::kDirect:
        item.bytes.push_back(Direct());
        break;
      case Field::kBit:
        item.bytes.push_back(Bit());
        break;
      case Field::kRelative:
        item.relativeAt = at;
        item.bytes.push_back(0);
        break;
      case Field::kAddress11:
        item.absoluteAt = at;
        item.address11 = true;
        item.bytes.push_back(0);
        break;
      case Field::kAddress16:
        item.absoluteAt = at;
        item.bytes.insert(item.bytes.end(), {0, 0});
        break;
    }
  }

  void Place() {
    uint16_t address = 0;
    for (Item& item : items_) {
      item.address = address;
      address = static_cast<uint16_t>(address + item.bytes.size());
    }
  }

  // A boundary after item `i`, no more than `reach` bytes past its end.
  uint16_t ForwardTarget(size_t i, unsigned reach) {
    i += items_[i].targetAfter;
    const uint16_t next = static_cast<uint16_t>(items_[i].address + items_[i].bytes.size());
    size_t last = i + 1;
    while (last + 1 < items_.size() && items_[last + 1].address <= next + reach) ++last;
    size_t first = i + 1;
    if (items_[i].address11) {
      // Into the 256-byte page the opcode names, where the block has a boundary there.
      const unsigned page = items_[i].bytes[0] >> 5;
      size_t in = first;
      while (in <= last && (items_[in].address >> 8 < page || items_[in].inside)) ++in;
      if (in <= last && items_[in].address >> 8 == page) first = in;
      if (items_[i].leading) last = first;
    } else if (items_[i].leading) {
      last = first;
    } else if (Byte() % 4 != 0) {
      last = std::min(last, i + 4);  // mostly near, so that most of the block runs
    }
    std::vector<size_t> candidates;
    for (size_t k = first; k <= last; ++k)
      if (!items_[k].inside) candidates.push_back(k);
    if (candidates.empty()) candidates.push_back(items_.size() - 1);  // the closing LJMP
    std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
    return items_[candidates[pick(random_)]].address;
  }

  std::vector<uint8_t> Resolve(size_t i) {
    targets_.resize(items_.size());
    Item& item = items_[i];
    const uint16_t next = static_cast<uint16_t>(item.address + item.bytes.size());
    if (item.relativeAt >= 0)
      item.bytes[item.relativeAt] = static_cast<uint8_t>(ForwardTarget(i, 127) - next);
    if (item.absoluteAt == -2) {
      item.bytes[2] = static_cast<uint8_t>(targets_[i - 2] >> 8);
    } else if (item.absoluteAt >= 0) {
      targets_[i] = ForwardTarget(i, 0x10000);
      PutTarget(i, targets_[i]);
    }
    return item.bytes;
  }

  void PutTarget(size_t i, uint16_t target) {
    Item& item = items_[i];
    if (item.address11) {
      item.bytes[0] = static_cast<uint8_t>((item.bytes[0] & 0x1F) | (target >> 3 & 0xE0));
      item.bytes[1] = static_cast<uint8_t>(target);
    } else if (item.bytes[0] == 0x75) {  // low byte of a return address
      item.bytes[2] = static_cast<uint8_t>(target);
    } else if (item.bytes[0] == 0x90) {  // DPTR for JMP @A+DPTR after MOV A,#k
      const uint8_t a = items_[i - 1].bytes[1];
      const uint16_t dptr = static_cast<uint16_t>(target - a);
      item.bytes[1] = static_cast<uint8_t>(dptr >> 8);
      item.bytes[2] = static_cast<uint8_t>(dptr);
    } else {
      item.bytes[item.absoluteAt] = static_cast<uint8_t>(target >> 8);
      item.bytes[item.absoluteAt + 1] = static_cast<uint8_t>(target);
    }
  }

  std::mt19937 random_;
  std::vector<Item> items_;
  std::vector<uint16_t> targets_;
};

}  // namespace

RandomProgram MakeRandomProgram(uint32_t seed, unsigned instructions,
                                std::span<const uint8_t> leading) {
  return Generator(seed).Make(instructions, leading);
}

}  // namespace nvkit::test
