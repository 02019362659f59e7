// What the ISP command layer needs of a transport: one feature report at a time to or from the
// selected chip. HidTransport carries them over HID; a scripted channel stands in for a chip where
// the replies themselves are under test.
//
// Contract: used by one thread at a time; every call returns within the transport's transfer
// time-out; nothing shows a message.
#pragma once

#include <cstdint>
#include <span>

namespace nvkit::usbwriter::transport {

class FeatureChannel {
 public:
  virtual ~FeatureChannel() = default;

  // The length of one feature report, report-ID byte included.
  virtual int FeatureReportLength() const = 0;
  // Sends one report: report ID 0 and up to length-1 bytes of `data`; false when not sent.
  virtual bool Set_Feature(std::span<const uint8_t> data) = 0;
  // Reads one report and hands its first `output.size()` data bytes (at most length-1); false
  // when none was read.
  virtual bool Get_Feature(std::span<uint8_t> output) = 0;

 protected:
  FeatureChannel() = default;
  FeatureChannel(const FeatureChannel&) = default;
  FeatureChannel& operator=(const FeatureChannel&) = default;
};

}  // namespace nvkit::usbwriter::transport
