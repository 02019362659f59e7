// The library's process-wide state: nothing locked, as the drivers serialise their exchanges with
// the busy flag (the monitor threads touch only their own reader records and the window).
#pragma once

#include <nvkit/nvx_hid.h>

#include <atomic>
#include <memory>
#include <string>

#include "hidbridge/busy_flag.h"
#include "hidbridge/device_table.h"
#include "hidbridge/reader_record.h"
#include "platform/hid/hid_device.h"

namespace nvkit::hidbridge {

struct BridgeState {
  DeviceTable table;
  std::atomic<HWND> window{nullptr};
  ReaderRecord reader1{NVX_HID_MONITOR1_TAG, window};
  ReaderRecord reader2{NVX_HID_MONITOR2_TAG, window};
  std::unique_ptr<platform::hid::Device> readHandle;   // used by NVX_HIDReportIn
  std::unique_ptr<platform::hid::Device> writeHandle;  // opened by the first output report
  BusyFlag busy;
  // Why the last open found the adapter but could not open it ("" when it did or nobody said).
  std::string openError;

  // Reader record for a reader index (0: record 1, 1: record 2); null otherwise.
  ReaderRecord* Reader(uint32_t index);
  // Stops both monitors, empties table and reader records, closes the report handles.
  void CloseAll();
};

BridgeState& State();

}  // namespace nvkit::hidbridge
