/*
 * Opens the bench's transport on a chip type's product identifier and report length, then brings
 * the chip into boot mode; OneModelPerChipType gives each chip type one model name.
 */
#include "usbwriter/isp_on_bus.h"

#include "platform/message_box.h"

namespace nvkit::test {

namespace chips = usbwriter::chips;

// Keeps the first name listed for each type and skips later rows of that type; a type with no row
// stays an empty string.
std::vector<std::string> OneModelPerChipType() {
  std::vector<std::string> models(chips::kChipTypeCount);
  for (const chips::ChipName& row : chips::ChipNames())
    if (models[static_cast<std::size_t>(row.type)].empty())
      models[static_cast<std::size_t>(row.type)] = std::string(row.name);
  return models;
}

bool IspOnBus::Open(int chipType) {
  const chips::ChipTypeRecord& record = chips::ChipTypeRecordOf(chipType);
  transport_.Set_Feature_Size(record.reportDataBytes);
  isp_.SetIds(chips::kMakerVendorId, record.productId);
  return transport_.Open_HID(chips::kMakerVendorId, record.productId) == 0;
}

bool IspOnBus::OpenInBootMode(int chipType) {
  if (!Open(chipType)) return false;
  transport_.Select_HID(0);
  // A local scripted box takes whatever ReturnBootMode shows and is dropped on return.
  platform::ScriptedMessageBox boxes;
  if (!isp_.ReturnBootMode(chipType, LogSink(), boxes)) return false;
  // Only type 6 needs EnterISPMode after the boot-mode request, and it must return RETURN_OK.
  return chipType != 6 || isp_.EnterISPMode() == usbwriter::protocol::RETURN_OK;
}

}  // namespace nvkit::test
