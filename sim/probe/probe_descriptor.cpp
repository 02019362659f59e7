/*
 * Fills an enumeration descriptor for a probe from its USB identity, serial number and firmware
 * version.
 */
#include "sim/probe/probe_descriptor.h"

#include <fmt/format.h>

namespace nvkit::sim::probe {

DeviceDescriptor ProbeDescriptor(uint16_t vendorId, uint16_t productId, const std::string& path,
                                 const std::string& serial, uint16_t firmwareMajor,
                                 uint16_t firmwareMinor) {
  constexpr uint16_t kReportLength = 65;  // report ID 0 and 64 bytes
  DeviceDescriptor descriptor;
  descriptor.vendorId = vendorId;
  descriptor.productId = productId;
  descriptor.path = path;
  descriptor.serial = serial;
  // For example, major 1 and minor 0x0105 give 0x0105, and major 2 with minor 0 gives 0x0200.
  descriptor.release = static_cast<uint16_t>((firmwareMajor << 8) | (firmwareMinor & 0xFF));
  descriptor.manufacturer = "Norvane";
  descriptor.product = "NV-Probe";
  // Product 0x7601 with serial NVP000001 ends in "PID_7601\NVP000001", with the IDs as four
  // upper-case hex digits.
  descriptor.instance = fmt::format("HID\\VID_{:04X}&PID_{:04X}\\{}", vendorId, productId, serial);
  descriptor.inputReportLength = kReportLength;
  descriptor.outputReportLength = kReportLength;
  return descriptor;
}

}  // namespace nvkit::sim::probe
