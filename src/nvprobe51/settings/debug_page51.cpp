/*
 * Builds the Debug page's content by identifying the chip afresh through the driver. Without an
 * adapter it returns only the "No Device Found" row, and the edits get no value, so they keep
 * their text. Otherwise the adapter's versions and the chip table's version text fill the edits,
 * and one row names the chip or says none was found.
 */
#include "settings/debug_page51.h"

#include <fmt/format.h>

#include "chip/chip_tables.h"
#include "settings/flash_download_page51.h"

namespace nvkit::nvprobe51 {

DebugPageContent QueryDebugPage(Driver51& driver) {
  DebugPageContent page;
  const DebugPageRow noDevice{kNoDeviceFound, ""};
  using Identification = Driver51::Identification;
  const Identification found = driver.IdentifyChip();
  if (found == Identification::kNoAdapter) {
    page.rows.push_back(noDevice);
    return page;
  }
  const CAdapterLink& link = driver.Link();
  const AdapterInfo51 info = link.Info();
  if (found == Identification::kNoInformation) {
    page.rows.push_back(noDevice);
  } else {
    page.firmwareVersion = fmt::format("V{:02d}.{:02d}", info.firmwareMajor, info.firmwareMinor);
    const ChipTableData& chip = link.ChipTable();
    // A chip line of at least two items: device name and flash size.
    if (found == Identification::kChip && !chip.flashSize.empty()) {
      // In customer mode the IDCODE cell stays blank. Otherwise the id is padded with blanks to
      // four hex digits: 0x51 shows as "0x  51".
      const bool customer = ModeOfDriverPath(driver.DriverPath()) == ChipMode::kCustomer;
      page.rows.push_back(
          DebugPageRow{customer ? "" : fmt::format("0x{:4x}", info.chipId), chip.deviceName});
    } else {
      page.rows.push_back(noDevice);
    }
  }
  page.hardwareVersion = fmt::format("V{}", info.hardwareVersion);
  page.serialNumber = link.ChipTable().tableVersion;
  return page;
}

}  // namespace nvkit::nvprobe51
