// The library's process-wide state. The device table and the report handles are guarded by one
// mutex, held only to look at or replace them: a report transfer takes its own reference to its
// handle and runs unlocked, so closing or reopening the adapter never pulls a handle from under
// a read or write in progress on another thread (that transfer ends on the old handle, bounded
// by its time-out). Reader records guard themselves; their monitor threads touch only their own
// record and the window. Lock order: never a reader record's lock while holding this mutex.
#pragma once

#include <nvkit/nvx_hid.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "hidbridge/busy_flag.h"
#include "hidbridge/device_table.h"
#include "hidbridge/reader_record.h"
#include "platform/hid/hid_device.h"

namespace nvkit::hidbridge {

struct BridgeState {
  std::mutex mutex;  // guards table, readHandle, writeHandle and lastOpenFailure
  DeviceTable table;
  std::shared_ptr<platform::hid::Device> readHandle;   // used by NVX_HIDReportIn
  std::shared_ptr<platform::hid::Device> writeHandle;  // opened by the first output report
  std::string lastOpenFailure;                         // why the last open found no usable device

  std::atomic<HWND> window{nullptr};
  ReaderRecord reader1{NVX_HID_MONITOR1_TAG, window};
  ReaderRecord reader2{NVX_HID_MONITOR2_TAG, window};
  BusyFlag busy;

  // Reader record for a reader index (0: record 1, 1: record 2); null otherwise.
  ReaderRecord* Reader(uint32_t index);
  // Stops both monitors, empties table and reader records, drops the report handles.
  void CloseAll();
};

BridgeState& State();

}  // namespace nvkit::hidbridge
