/*
 * Implements the setup pages' host interface on top of the driver. Adapter identity comes from the
 * driver's link, and the serial number comes from NVPROBE.INI in the driver's own folder. Pack
 * algorithms, path expansion, path keeping and message boxes come from the IDE's debug-state
 * record. Identifying the target marks the host, so its destructor closes the adapter again.
 */
#include "settings/driver_setup_host.h"

#include "common/common_use_fun.h"
#include "flash/driver_flash_ports.h"
#include "frame/driver.h"
#include "link/commands.h"
#include "platform/paths.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kSerialFile = "NVPROBE.INI";

AdapterReadout ReadoutOf(const AdapterIdentity& identity) {
  return {identity.answered, identity.idCode, identity.firmwareMajor, identity.firmwareMinor,
          identity.hardwareVersion};
}

}  // namespace

std::string DriverFolder() {
  // The folder is found from the module that holds this function's own address, so it is the
  // driver's library rather than the host process.
  return platform::ParentPath(platform::ModulePathOf(reinterpret_cast<const void*>(&DriverFolder)));
}

DriverSetupHost::~DriverSetupHost() {
  // Only an adapter opened through IdentifyTarget is closed; a host that never identified leaves
  // the link as it found it.
  if (identified_) driver_.Link().CloseAdapter();
}

AdapterReadout DriverSetupHost::IdentifyTarget() {
  // The flag is set before Identify runs, so the destructor closes the adapter whatever Identify
  // leaves open.
  identified_ = true;
  Identify(driver_.Link());
  return LastIdentity();
}

AdapterReadout DriverSetupHost::LastIdentity() {
  return ReadoutOf(driver_.Link().Identity());
}

std::string DriverSetupHost::SerialNumber() {
  CCommonUseFun common;
  return common.LoadIniItem("General", "Version", platform::JoinPath(DriverFolder(), kSerialFile),
                            false);
}

std::vector<std::string> DriverSetupHost::PackAlgorithms() {
  const AgDebugState* state = driver_.Session().debugState;
  std::vector<std::string> paths;
  if (state == nullptr || state->packAlgorithms == nullptr) return paths;
  const AgPackAlgorithms& list = *state->packAlgorithms;
  // A null path array gives an empty list even when count is nonzero. A null entry becomes an
  // empty string, which keeps the list's indices aligned with the IDE's.
  for (uint32_t i = 0; list.paths != nullptr && i < list.count; ++i) {
    paths.emplace_back(list.paths[i] != nullptr ? list.paths[i] : "");
  }
  return paths;
}

std::string DriverSetupHost::ExpandPath(const std::string& path) {
  return ExpandIdePath(driver_.Session().debugState, path);
}

std::string DriverSetupHost::KeepPath(const std::string& path) {
  const AgDebugState* state = driver_.Session().debugState;
  if (state == nullptr || state->keepString == nullptr) return path;
  // Without keepString, or when it returns null, the path comes back unchanged.
  const char* kept = state->keepString(path.c_str(), 1);
  return kept != nullptr ? std::string(kept) : path;
}

bool DriverSetupHost::ShowThroughIde(std::string_view text, std::string_view caption,
                                     uint32_t style, int& answer) {
  // Without the IDE's notify hook the result is false and answer is not written, so the caller
  // must show the box itself.
  if (driver_.Session().notify == nullptr) return false;
  answer = driver_.ShowMessage(text, caption, style);
  return true;
}

}  // namespace nvkit::nvprobe
