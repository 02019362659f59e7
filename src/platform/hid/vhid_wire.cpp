/*
 * Serializes the bus protocol. Writer appends little-endian integers and length-prefixed strings,
 * and Reader reads them back with bounds checks, latching its first failure. WalkDevice lists a
 * device's fields once and runs with either class, so encoding and decoding cannot drift apart.
 * Encode and Decode handle the 6-byte header that frames every message, and the other
 * Encode/Decode pairs handle specific bodies, each decoder rejecting short input and trailing
 * bytes.
 */
#include "platform/hid/vhid_wire.h"

#include <algorithm>
#include <utility>

namespace nvkit::platform::hid::vhid {
namespace {

// One byte of type, four of sequence and one of status.
constexpr std::size_t kHeaderSize = 6;

class Writer {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  void Text(const std::string& text) {
    // Strings longer than 65535 bytes are cut to fit the 16-bit length; e.g. "abc" becomes 03 00
    // 61 62 63.
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    U16(static_cast<uint16_t>(length));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
  }
  void Field(uint16_t value) { U16(value); }
  void Field(const std::string& text) { Text(text); }
  void Field(bool flag) { U8(flag ? 1 : 0); }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads little-endian fields; once past the end every read fails and Ok() stays false.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8() {
    if (position_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return bytes_[position_++];
  }
  uint16_t U16() {
    // The low byte is read in its own statement so it is taken first; within a single expression
    // the two reads would be unsequenced.
    const uint16_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | (uint32_t{U16()} << 16);
  }
  std::string Text() {
    const std::size_t length = U16();
    // The first check catches a failed length read. The second compares the length against the
    // bytes left, so position_ + length is only formed once it is known to fit.
    if (!ok_ || bytes_.size() - position_ < length) {
      ok_ = false;
      return {};
    }
    std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
    position_ += length;
    return text;
  }
  void Field(uint16_t& value) { value = U16(); }
  void Field(std::string& text) { text = Text(); }
  void Field(bool& flag) { flag = U8() != 0; }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

// Both directions walk the fields in the same order: Writer::Field writes, Reader::Field reads.
template <typename Walker>
void WalkDevice(Walker& walker, DeviceInfo& device) {
  walker.Field(device.vendorId);
  walker.Field(device.productId);
  walker.Field(device.release);
  walker.Field(device.path);
  walker.Field(device.serial);
  walker.Field(device.manufacturer);
  walker.Field(device.product);
  walker.Field(device.instance);
  walker.Field(device.usagePage);
  walker.Field(device.usage);
  walker.Field(device.inputReportLength);
  walker.Field(device.outputReportLength);
  walker.Field(device.featureReportLength);
  walker.Field(device.usesReportIds);
}

}  // namespace

std::vector<uint8_t> Encode(const Message& message) {
  Writer out;
  out.U8(static_cast<uint8_t>(message.type));
  // e.g. sequence 0x01020304 goes out as 04 03 02 01.
  out.U32(message.sequence);
  out.U8(message.ok ? 1 : 0);
  std::vector<uint8_t> bytes = out.Take();
  bytes.insert(bytes.end(), message.body.begin(), message.body.end());
  return bytes;
}

std::optional<Message> Decode(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  // Only the header goes through the reader; everything after the sixth byte becomes the body
  // unchanged.
  Reader in(bytes.first(kHeaderSize));
  Message message;
  message.type = static_cast<MessageType>(in.U8());
  message.sequence = in.U32();
  message.ok = in.U8() != 0;
  message.body.assign(bytes.begin() + kHeaderSize, bytes.end());
  return message;
}

std::vector<uint8_t> EncodeDeviceList(const std::vector<DeviceInfo>& devices) {
  Writer out;
  out.U32(static_cast<uint32_t>(devices.size()));
  // Each device is copied because WalkDevice takes a non-const reference, so the same walk can
  // also fill devices when decoding.
  for (DeviceInfo device : devices) WalkDevice(out, device);
  return out.Take();
}

std::optional<std::vector<DeviceInfo>> DecodeDeviceList(std::span<const uint8_t> body) {
  Reader in(body);
  const uint32_t count = in.U32();
  std::vector<DeviceInfo> devices;
  // The loop stops at the first failed read, so a count larger than the body can hold ends early
  // and is then rejected below.
  for (uint32_t i = 0; i < count && in.Ok(); ++i) WalkDevice(in, devices.emplace_back());
  // Bytes left over after the last device also make the list malformed.
  if (!in.Ok() || !in.AtEnd()) return std::nullopt;
  return devices;
}

std::vector<uint8_t> EncodeFeatureRequest(const FeatureRequest& request) {
  Writer out;
  out.U8(request.reportId);
  // The body is 3 bytes: the report ID, then the length, little-endian.
  out.U16(request.length);
  return out.Take();
}

std::optional<FeatureRequest> DecodeFeatureRequest(std::span<const uint8_t> body) {
  Reader in(body);
  FeatureRequest request;
  request.reportId = in.U8();
  request.length = in.U16();
  if (!in.Ok() || !in.AtEnd()) return std::nullopt;
  return request;
}

std::vector<uint8_t> EncodeHolder(int pid) {
  Writer out;
  out.U32(static_cast<uint32_t>(pid));
  return out.Take();
}

std::optional<int> DecodeHolder(std::span<const uint8_t> body) {
  Reader in(body);
  const auto pid = static_cast<int>(in.U32());
  // Zero, or a value that does not stay positive as an int, is rejected as a pid.
  if (!in.Ok() || !in.AtEnd() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace nvkit::platform::hid::vhid
