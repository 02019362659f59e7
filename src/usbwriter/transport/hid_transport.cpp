/*
 * Keeps a table of the HID devices matching one enumeration and carries feature reports to the
 * selected one. Open_HID stores the identifiers and searches, Select_HID picks an entry, and
 * Claim_HID opens that entry and keeps the handle. Set_Feature and Get_Feature each open the path
 * again for a single report, through one shared buffer whose first byte is report ID 0. The length
 * set by Set_Feature_Size decides both which devices the search accepts and how many bytes each
 * report moves.
 */
#include "usbwriter/transport/hid_transport.h"

#include <algorithm>

#include "platform/hid/hid_device.h"
#include "usbwriter/transport/instance_string.h"

namespace nvkit::usbwriter::transport {

namespace hid = platform::hid;

namespace {

bool Accepts(const hid::DeviceInfo& info, uint16_t vendorId, uint16_t productId,
             int featureReportLength) {
  // Accepts only devices without report IDs whose feature report length matches exactly.
  return info.vendorId == vendorId && info.productId == productId && !info.usesReportIds &&
         info.featureReportLength == featureReportLength;
}

// Windows interface paths carry the instance between '#'; other platforms name it themselves.
std::string InstanceOf(const hid::DeviceInfo& info) {
  std::string instance = InstanceOfPath(info.path);
  return instance.empty() ? info.instance : instance;
}

}  // namespace

void HidTransport::Set_Feature_Size(int dataBytes) {
  // Adds one byte for the report ID and clamps to 1..kMaxReportLength, so 8 data bytes give a
  // length of 9.
  featureReportLength_ = std::clamp(dataBytes + 1, 1, kMaxReportLength);
}

// The platform lists every HID interface, mice and keyboards included, so the one search stands
// for the search of the three interface classes in turn.
int HidTransport::Open_HID(uint16_t vendorId, uint16_t productId) {
  vendorId_ = vendorId;
  productId_ = productId;
  return NVX_Find_HID(vendorId, productId);
}

int HidTransport::NVX_Find_HID(uint16_t vendorId, uint16_t productId) {
  // Each search clears the table and the selection; devices past kMaxDevices are dropped.
  devices_ = {};
  count_ = 0;
  current_ = 0;
  for (const hid::DeviceInfo& info : hid::Enumerate()) {
    if (count_ == kMaxDevices) break;
    if (!Accepts(info, vendorId, productId, featureReportLength_)) continue;
    DeviceRecord& record = devices_[static_cast<std::size_t>(count_)];
    record.index = count_;
    record.devicePath = info.path;
    record.instance = InstanceOf(info);
    record.serial = info.serial;
    record.featureReportByteLength = info.featureReportLength;
    record.vendorId = info.vendorId;
    record.productId = info.productId;
    record.versionNumber = info.release;
    ++count_;
  }
  // Returns 0 when at least one device matched, else kSearchFailed; count_ holds how many matched.
  return count_ > 0 ? 0 : kSearchFailed;
}

bool HidTransport::HID_Name(int index, std::string& name) const {
  const DeviceRecord* record = Device(index);
  if (record == nullptr) return false;
  name = record->instance;
  return true;
}

void HidTransport::Select_HID(int index) {
  // An index out of range selects entry 0 instead of failing.
  current_ = index >= 0 && index < count_ ? index : 0;
}

const DeviceRecord* HidTransport::Device(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return &devices_[static_cast<std::size_t>(index)];
}

std::string HidTransport::Claim_HID() {
  const DeviceRecord* record = Device(current_);
  if (record == nullptr) return "device not found";
  hid::OpenFailure failure;
  // The handle stays in held_ after this call, replacing any held before.
  held_ = hid::Open(record->devicePath, &failure);
  if (held_) return {};
  const std::string why = hid::DescribeOpenFailure(failure, "device");
  // A fixed text is given when the platform describes nothing.
  return why.empty() ? "device cannot be opened" : why;
}

bool HidTransport::Set_Feature(std::span<const uint8_t> data) {
  const std::size_t length = static_cast<std::size_t>(featureReportLength_);
  buffer_[0] = 0;
  std::copy_n(data.begin(), std::min(data.size(), length - 1), buffer_.begin() + 1);
  const DeviceRecord* record = Device(current_);
  if (record == nullptr) return false;
  // The path is opened for this one report and closed when the pointer leaves scope.
  const std::unique_ptr<hid::Device> device = hid::Open(record->devicePath);
  return device && device->SetFeature(std::span(buffer_).first(length));
}

bool HidTransport::Get_Feature(std::span<uint8_t> output) {
  const std::size_t length = static_cast<std::size_t>(featureReportLength_);
  const DeviceRecord* record = Device(current_);
  if (record == nullptr) return false;
  const std::unique_ptr<hid::Device> device = hid::Open(record->devicePath);
  buffer_[0] = 0;
  // A zero from GetFeature counts as no report read.
  if (!device || device->GetFeature(std::span(buffer_).first(length)) == 0) return false;
  // Skips the report-ID byte and copies at most length-1 data bytes.
  std::copy_n(buffer_.begin() + 1, std::min(output.size(), length - 1), output.begin());
  return true;
}

}  // namespace nvkit::usbwriter::transport
