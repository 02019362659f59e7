// What the target layer (caches, downloads, register transfers) may use of the driver: the port
// host, the caches, the settings, the IDE's debug-state hand-overs and the error and fatal flags.
// Entry-point locking and the end of a session stay with the frame.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <string_view>

#include "target/port_host.h"

namespace nvkit::nvprobe {

struct DriverOptions;
class MemoryImage;
struct PortOperations;
struct RegisterCache;

inline constexpr const char* kErrorCaption = "Debugger - Cortex-M Error";

class TargetHost : public PortHost {
 public:
  virtual const PortOperations& Ports() const = 0;
  virtual DriverOptions& Options() = 0;
  virtual RegisterCache& Registers() = 0;
  virtual MemoryImage& Memory() = 0;
  // Run control's flag: the target executes.
  virtual bool RunControlRunning() const = 0;
  // The IDE's debug-state record and program-counter variable; either may be null.
  virtual AgDebugState* DebugState() = 0;
  virtual uint32_t* PcVariable() = 0;
  // Records a pending error unless the fatal flag is set.
  virtual void RecordError(uint32_t code) = 0;
  virtual void SetFatal() = 0;
  // A message box shown the driver's way; the answer.
  virtual int ShowMessage(std::string_view text, std::string_view caption, uint32_t style) = 0;

 protected:
  ~TargetHost() = default;
};

}  // namespace nvkit::nvprobe
