/*
 * Implements the list and version commands on top of the HID transport and the ISP command layer.
 * For each product identifier searched, ListProduct opens every matching device, claims it, puts
 * it in boot mode and reads its four version bytes with QueryVersion. It then matches those bytes
 * against the chip tables to name the chip type, sends the chip back to user mode, releases it and
 * prints one line. Version does the boot-mode request and query for one chosen device of a named
 * chip type. The transport's report size must be set from the chip type's record before Open_HID.
 */
#include "usbwriter/cli/cli_commands.h"

#include <fmt/format.h>

#include <array>
#include <set>

#include "platform/message_box.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/protocol/isp_command.h"
#include "usbwriter/transport/hid_transport.h"

namespace nvkit::usbwriter::cli {

namespace {

using protocol::Generation;
using protocol::ISP_Command;
using protocol::RETURN_OK;
using Version4 = std::array<uint8_t, 4>;

// The first chip type with this product identifier; the version bytes may then name another.
std::optional<int> FirstTypeWithProduct(uint16_t productId) {
  // Scans in table order, so when several types share a product identifier the lowest type number
  // wins; its report size and command form are used for the query before the real type is known.
  for (int type = 0; type < chips::kChipTypeCount; ++type)
    if (chips::ChipTypeRecordOf(type).productId == productId) return type;
  return std::nullopt;
}

// The chip type whose product identifier and identifying version bytes the device shows.
std::optional<int> TypeOfDevice(uint16_t productId, const Version4& version) {
  // A type matches when the product identifier is equal and the first fixedVersionBytes bytes
  // equal expectedVersion, and the first match in table order wins. For an 8-bit type with
  // fixedVersionBytes 2, only bytes 0 and 1 are compared, because bytes 2 and 3 differ from device
  // to device.
  for (int type = 0; type < chips::kChipTypeCount; ++type) {
    const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(type);
    const auto fixed = static_cast<std::size_t>(record.fixedVersionBytes);
    if (record.productId == productId &&
        std::equal(version.begin(), version.begin() + fixed, record.expectedVersion.begin()))
      return type;
  }
  return std::nullopt;
}

// Splits the word low byte first, so 0x04030201 becomes {0x01, 0x02, 0x03, 0x04}.
Version4 BytesOf(uint32_t word) {
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
          static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

// Boot mode, then the version query in the chip type's command form, each step logged.
std::optional<Version4> QueryVersion(ISP_Command& isp, int chipType, std::FILE* out) {
  // Each step of the boot-mode request and the query is printed to `out` as a line of its own.
  // Message boxes raised on the way are handled on the console, under a policy read from the
  // environment.
  const protocol::AddLog log = [out](const std::string& line) { fmt::print(out, "{}\n", line); };
  platform::ConsoleMessageBox boxes(platform::ConsoleMessageBox::PolicyFromEnvironment());
  if (!isp.ReturnBootMode(chipType, log, boxes)) return std::nullopt;
  uint32_t version = 0;
  // The command form follows the chip type. 32-bit types use the 64-byte query, which also returns
  // option bits that are dropped here. Type 6 must enter ISP mode first and then uses the
  // second-generation query. Every other type uses the first-generation query.
  if (chips::Is32BitType(chipType)) {
    uint32_t options = 0;
    if (!protocol::ReportStep(isp.GetFirmwareVersion64(version, options), 1, log))
      return std::nullopt;
  } else if (chipType == 6) {
    if (!protocol::ReportStep(isp.EnterISPMode(), 13, log)) return std::nullopt;
    if (!protocol::ReportStep(isp.GetFirmwareVersion(Generation::kSecond, version), 1, log))
      return std::nullopt;
  } else if (!protocol::ReportStep(isp.GetFirmwareVersion(Generation::kFirst, version), 1, log)) {
    return std::nullopt;
  }
  return BytesOf(version);
}

std::string VersionText(const Version4& v) {
  return fmt::format("{:02X} {:02X} {:02X} {:02X}", v[0], v[1], v[2], v[3]);
}

// An explicit --pid searches only that identifier. Otherwise the set collects each type's
// identifier once, so shared identifiers are opened only once, and they are walked in ascending
// order.
std::set<uint16_t> ProductsToSearch(const ListOptions& options) {
  if (options.productId) return {*options.productId};
  std::set<uint16_t> products;
  for (int type = 0; type < chips::kChipTypeCount; ++type)
    products.insert(chips::ChipTypeRecordOf(type).productId);
  return products;
}

// `listed` numbers the lines across all products, so it goes on counting from the previous call,
// and `failed` is only ever set here, never cleared. An identifier that is in no table row falls
// back to type 0's report size and command form. A product that fails Open_HID adds no line and no
// failure.
void ListProduct(uint16_t vendorId, uint16_t productId, int& listed, bool& failed, std::FILE* out) {
  const int firstType = FirstTypeWithProduct(productId).value_or(0);
  transport::HidTransport transport;
  transport.Set_Feature_Size(chips::ChipTypeRecordOf(firstType).reportDataBytes);
  if (transport.Open_HID(vendorId, productId) != 0) return;
  ISP_Command isp(transport);
  isp.SetIds(vendorId, productId);
  for (int index = 0; index < transport.HID_Count(); ++index) {
    transport.Select_HID(index);
    const transport::DeviceRecord& device = *transport.Device(index);
    std::string identity = "version not read";
    // A claim failure is still listed, with its reason shown in place of the type and version.
    if (std::string why = transport.Claim_HID(); !why.empty()) {
      identity = std::move(why);
      failed = true;
    } else if (const auto version = QueryVersion(isp, firstType, out)) {
      // A version that matches no type prints "unknown type" but does not mark the run failed. The
      // return to user mode uses the second-generation form only for type 6.
      const auto type = TypeOfDevice(productId, *version);
      isp.ReturnUserMode(type == 6 ? Generation::kSecond : Generation::kFirst);
      identity = fmt::format(
          "{}  version {}",
          type ? fmt::format("type {} ({})", *type, chips::ChipTypeRecordOf(*type).model)
               : std::string("unknown type"),
          VersionText(*version));
    } else {
      failed = true;
    }
    // Released in every branch, and before printing, so the next device can be selected.
    transport.Release_HID();
    fmt::print(out, "No. {}  VID {:04X}  PID {:04X}  serial {}  instance {}  {}\n", ++listed,
               device.vendorId, device.productId, device.serial, device.instance, identity);
  }
}

}  // namespace

// Devices that failed still count as listed. The exit code is kExitNoDevice only when no line was
// printed at all; otherwise any failed device gives kExitCommandFailed.
int List(const ListOptions& options, std::FILE* out) {
  int listed = 0;
  bool failed = false;
  for (const uint16_t productId : ProductsToSearch(options))
    ListProduct(options.vendorId, productId, listed, failed, out);
  if (listed == 0) {
    fmt::print(out, "No ISP device found (VID {:04X}).\n", options.vendorId);
    return kExitNoDevice;
  }
  return failed ? kExitCommandFailed : kExitOk;
}

// The chip name must match the chip-name table exactly. Its record supplies the report size, the
// command form and the default product identifier, which --pid overrides.
int Version(const VersionOptions& options, std::FILE* out) {
  const auto chipType = chips::FindChipType(options.chip);
  if (!chipType) {
    fmt::print(out, "Unknown chip name: {}\n", options.chip);
    return kExitCommandFailed;
  }
  const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(*chipType);
  const uint16_t productId = options.productId.value_or(record.productId);
  transport::HidTransport transport;
  transport.Set_Feature_Size(record.reportDataBytes);
  if (transport.Open_HID(options.vendorId, productId) != 0) {
    fmt::print(out, "Can't Find USB HID Device...\n");
    return kExitNoDevice;
  }
  // Checked after Open_HID so that the device count is known. The index is zero-based but printed
  // one-based, so device 0 shows as "No. 001".
  if (options.device < 0 || options.device >= transport.HID_Count()) {
    fmt::print(out, "--device: {} is not the index of one of the {} device(s) found\n",
               options.device, transport.HID_Count());
    return kExitBadInput;
  }
  transport.Select_HID(options.device);
  if (const std::string why = transport.Claim_HID(); !why.empty()) {
    fmt::print(out, "No. {:03d}: {}\n", options.device + 1, why);
    return kExitCommandFailed;
  }
  ISP_Command isp(transport);
  isp.SetIds(options.vendorId, productId);
  fmt::print(out, "----VID: {:04X}  PID: {:04X}-----  No. {:03d}\n", options.vendorId, productId,
             transport.Selected() + 1);
  const auto version = QueryVersion(isp, *chipType, out);
  if (!version) return kExitCommandFailed;
  fmt::print(out, "Firmware version: {}\n", VersionText(*version));
  return kExitOk;
}

}  // namespace nvkit::usbwriter::cli
