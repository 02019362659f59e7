/*
 * Walks a HID report descriptor item by item: ReadItem splits off one short or long item, and
 * LayoutBuilder folds each item into the global state, the pending first usage and a bit count per
 * direction and report ID. Global items persist, with Push and Pop saving and restoring them,
 * while a local usage lasts only until the next main item. Finish turns the bit counts into byte
 * lengths. Any item that fails to read or apply makes the whole parse return nothing.
 */
#include "platform/hid/report_descriptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace nvkit::platform::hid {
namespace {

enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// Main item tags.
constexpr uint8_t kInput = 0x8;
constexpr uint8_t kOutput = 0x9;
constexpr uint8_t kCollection = 0xA;
constexpr uint8_t kFeature = 0xB;
// Global item tags.
constexpr uint8_t kUsagePage = 0x0;
constexpr uint8_t kReportSize = 0x7;
constexpr uint8_t kReportId = 0x8;
constexpr uint8_t kReportCount = 0x9;
constexpr uint8_t kPush = 0xA;
constexpr uint8_t kPop = 0xB;
// Local item tags.
constexpr uint8_t kUsage = 0x0;

// A long item's second byte is its data size, so the item spans three bytes plus that size; its
// contents are skipped.
constexpr uint8_t kLongItemPrefix = 0xFE;
// A report's bytes must fit the 16-bit lengths we hand out.
constexpr uint32_t kMaxReportBits = 8u * 0xFFFEu;

struct Item {
  ItemType type;
  uint8_t tag;
  uint32_t data;
  std::size_t size;  // whole item in bytes
};

struct GlobalState {
  uint16_t usagePage = 0;
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

// The caller passes a non-empty span. In a short item's prefix the low two bits pick 0, 1, 2 or 4
// data bytes, bits 2-3 give the type and bits 4-7 the tag; e.g. 0x75 0x08 is Global tag 7 (Report
// Size) with data 8.
std::optional<Item> ReadItem(std::span<const uint8_t> rest) {
  const uint8_t prefix = rest[0];
  if (prefix == kLongItemPrefix) {
    if (rest.size() < 3 || rest.size() < 3u + rest[1]) return std::nullopt;
    return Item{ItemType::Reserved, 0, 0, 3u + rest[1]};
  }
  static constexpr std::array<std::size_t, 4> kDataSizes{0, 1, 2, 4};
  const std::size_t dataSize = kDataSizes[prefix & 0x3];
  if (rest.size() < 1 + dataSize) return std::nullopt;
  uint32_t data = 0;
  // Data bytes are little-endian.
  for (std::size_t i = 0; i < dataSize; ++i) data |= uint32_t{rest[1 + i]} << (8 * i);
  return Item{static_cast<ItemType>((prefix >> 2) & 0x3), static_cast<uint8_t>(prefix >> 4), data,
              1 + dataSize};
}

class LayoutBuilder {
 public:
  bool Apply(const Item& item) {
    switch (item.type) {
      case ItemType::Main:
        return ApplyMain(item);
      case ItemType::Global:
        return ApplyGlobal(item);
      case ItemType::Local:
        ApplyLocal(item);
        return true;
      case ItemType::Reserved:
        return true;
    }
    return true;
  }

  ReportLayout Finish() {
    layout_.inputReportLength = LongestReport(bits_[0]);
    layout_.outputReportLength = LongestReport(bits_[1]);
    layout_.featureReportLength = LongestReport(bits_[2]);
    return layout_;
  }

 private:
  using BitsById = std::map<uint8_t, uint32_t>;

  // Each report ID's bits are rounded up to whole bytes and the ID byte is added: 20 fields of 8
  // bits give 21 bytes, and 7 bits give 2. Reports declared before any Report ID sit under key 0.
  static uint16_t LongestReport(const BitsById& bitsById) {
    uint32_t longest = 0;
    for (const auto& [id, bits] : bitsById) longest = std::max(longest, (bits + 7) / 8);
    return longest == 0 ? 0 : static_cast<uint16_t>(longest + 1);
  }

  bool ApplyMain(const Item& item) {
    int kind = -1;
    if (item.tag == kInput) kind = 0;
    if (item.tag == kOutput) kind = 1;
    if (item.tag == kFeature) kind = 2;
    if (item.tag == kCollection) TakeTopLevelUsage();
    if (kind >= 0) {
      // Input, Output and Feature items add Report Size times Report Count bits to the current
      // report ID's total for that direction. The sum is formed in 64 bits, so it cannot wrap
      // before the limit check.
      uint32_t& bits = bits_[kind][global_.reportId];
      const uint64_t total = uint64_t{bits} + uint64_t{global_.reportSize} * global_.reportCount;
      if (total > kMaxReportBits) return false;
      bits = static_cast<uint32_t>(total);
    }
    // Local items apply only to the main item that follows them, so the usage is forgotten after
    // every main item, Collection included.
    firstUsage_.reset();
    return true;
  }

  bool ApplyGlobal(const Item& item) {
    switch (item.tag) {
      case kUsagePage:
        global_.usagePage = static_cast<uint16_t>(item.data);
        break;
      case kReportSize:
        global_.reportSize = item.data;
        break;
      case kReportCount:
        global_.reportCount = item.data;
        break;
      case kReportId:
        // ID 0 is reserved and an ID must fit one byte, so any other value marks the descriptor
        // malformed.
        if (item.data == 0 || item.data > 0xFF) return false;
        global_.reportId = static_cast<uint8_t>(item.data);
        layout_.usesReportIds = true;
        break;
      case kPush:
        stack_.push_back(global_);
        break;
      case kPop:
        if (stack_.empty()) return false;
        global_ = stack_.back();
        stack_.pop_back();
        break;
      default:
        break;
    }
    return true;
  }

  void ApplyLocal(const Item& item) {
    // Only the first Usage before a main item counts.
    if (item.tag == kUsage && !firstUsage_) firstUsage_ = item.data;
  }

  // The first collection gives the device's usage: a 4-byte usage carries its own page.
  void TakeTopLevelUsage() {
    if (sawCollection_) return;
    sawCollection_ = true;
    const uint32_t usage = firstUsage_.value_or(0);
    // e.g. a 4-byte usage 0x000C0001 gives page 0x000C and usage 0x0001, while a shorter usage
    // takes the current Usage Page. With no Usage item at all, the usage is 0.
    layout_.usagePage = usage > 0xFFFF ? static_cast<uint16_t>(usage >> 16) : global_.usagePage;
    layout_.usage = static_cast<uint16_t>(usage & 0xFFFF);
  }

  ReportLayout layout_;
  GlobalState global_;
  std::vector<GlobalState> stack_;
  std::array<BitsById, 3> bits_;
  std::optional<uint32_t> firstUsage_;
  bool sawCollection_ = false;
};

}  // namespace

// Each item is applied before the span advances by that item's full size, so the loop ends exactly
// at the descriptor's end. An empty descriptor gives an all-zero layout.
std::optional<ReportLayout> ParseReportDescriptor(std::span<const uint8_t> descriptor) {
  LayoutBuilder builder;
  while (!descriptor.empty()) {
    const auto item = ReadItem(descriptor);
    if (!item || !builder.Apply(*item)) return std::nullopt;
    descriptor = descriptor.subspan(item->size);
  }
  return builder.Finish();
}

}  // namespace nvkit::platform::hid
