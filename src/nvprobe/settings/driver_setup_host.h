// The driver's side of the setup pages: the adapter through the driver's link, NVPROBE.INI
// beside the driver, and the IDE's services from the debug-state record it handed over.
#pragma once

#include <string>
#include <vector>

#include "setup/setup_host.h"

namespace nvkit::nvprobe {

class Driver;

// The folder this driver was loaded from: its dialog library and NVPROBE.INI lie beside it.
std::string DriverFolder();

class DriverSetupHost final : public SetupHost {
 public:
  explicit DriverSetupHost(Driver& driver) : driver_(driver) {}
  // An adapter opened only to detect the target is closed with the sheet.
  ~DriverSetupHost() override;
  DriverSetupHost(const DriverSetupHost&) = delete;
  DriverSetupHost& operator=(const DriverSetupHost&) = delete;

  AdapterReadout IdentifyTarget() override;
  AdapterReadout LastIdentity() override;
  std::string SerialNumber() override;
  std::vector<std::string> PackAlgorithms() override;
  std::string ExpandPath(const std::string& path) override;
  std::string KeepPath(const std::string& path) override;
  bool ShowThroughIde(std::string_view text, std::string_view caption, uint32_t style,
                      int& answer) override;

 private:
  Driver& driver_;
  bool identified_ = false;
};

}  // namespace nvkit::nvprobe
