// What the setup pages need of the driver and the IDE: the adapter's identification, the
// identity texts, the IDE's device-pack algorithms and path services, and boxes through the
// IDE's notification function. The driver implements it; the dialog library only calls it.
// Called on the thread that shows the sheet; IdentifyTarget blocks for at most the adapter's
// reply time-outs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::nvprobe {

struct AdapterReadout {
  bool answered = false;  // the adapter answered an identify command
  uint32_t idCode = 0xFFFFFFFF;
  uint16_t firmwareMajor = 0;   // identify reply bytes 10 (low) and 11 (high)
  uint16_t firmwareMinor = 0;   // bytes 14 and 15
  uint8_t hardwareVersion = 0;  // byte 20
};

class SetupHost {
 public:
  virtual ~SetupHost() = default;
  // Identifies the target through the adapter now.
  virtual AdapterReadout IdentifyTarget() = 0;
  // What the adapter answered last (nothing answered when it never did).
  virtual AdapterReadout LastIdentity() = 0;
  // The adapter serial text kept beside the driver; "" when missing.
  virtual std::string SerialNumber() = 0;
  // The IDE's device-pack algorithm list (empty when it offers none).
  virtual std::vector<std::string> PackAlgorithms() = 0;
  // The path through the IDE's path expansion (unchanged when it offers none).
  virtual std::string ExpandPath(const std::string& path) = 0;
  // A copy of the path the IDE keeps (the path itself when it offers no keeping).
  virtual std::string KeepPath(const std::string& path) = 0;
  // Shows a box through the IDE's notification function; false when the IDE handed none over,
  // and the caller shows the box itself.
  virtual bool ShowThroughIde(std::string_view text, std::string_view caption, uint32_t style,
                              int& answer) = 0;
};

}  // namespace nvkit::nvprobe
