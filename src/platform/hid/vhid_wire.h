// Messages between the virtual HID bus and its clients, one per SOCK_SEQPACKET message.
//
// Every message is: type (1 byte), sequence (4 bytes, little-endian; a reply carries its
// request's), status (1 byte: 1 ok, 0 failed), body. A client uses one connection per role:
//  - listing:  ListDevices -> DeviceList (body: the devices);
//  - control:  OpenControl(path) -> Opened (refused with the holder's pid as body when another
//              process has the device open); then OutputReport / SetFeature(report) ->
//              TransferDone, GetFeature(id, length) -> FeatureReport(report);
//  - input:    OpenInput(path) -> Opened; then the bus sends InputReport(report) as they come.
// A failed or unanswered transfer never blocks the bus; the bus closes the connections of a
// device that disconnects.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/hid/hid_device.h"

namespace nvkit::platform::hid::vhid {

enum class MessageType : uint8_t {
  ListDevices = 0x01,
  OpenControl = 0x02,
  OpenInput = 0x03,
  OutputReport = 0x04,
  SetFeature = 0x05,
  GetFeature = 0x06,
  DeviceList = 0x81,
  Opened = 0x82,
  TransferDone = 0x83,
  FeatureReport = 0x84,
  InputReport = 0x85,
};

struct Message {
  MessageType type = MessageType::ListDevices;
  uint32_t sequence = 0;
  bool ok = true;
  std::vector<uint8_t> body;
};

std::vector<uint8_t> Encode(const Message& message);
// Nothing for a message too short to carry the header.
std::optional<Message> Decode(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeDeviceList(const std::vector<DeviceInfo>& devices);
// Nothing for a malformed list.
std::optional<std::vector<DeviceInfo>> DecodeDeviceList(std::span<const uint8_t> body);

// Body of GetFeature.
struct FeatureRequest {
  uint8_t reportId = 0;
  uint16_t length = 0;
};
std::vector<uint8_t> EncodeFeatureRequest(const FeatureRequest& request);
std::optional<FeatureRequest> DecodeFeatureRequest(std::span<const uint8_t> body);

// Body of a refused Opened: the process that holds the device (4 bytes, little-endian).
std::vector<uint8_t> EncodeHolder(int pid);
std::optional<int> DecodeHolder(std::span<const uint8_t> body);

}  // namespace nvkit::platform::hid::vhid
