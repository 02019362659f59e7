// nvdebug doctor: what stops this user from reaching an NV-Probe over USB (or, with
// NV_VHID_SOCKET set, on the simulator), one line per finding.
#include <nvkit/build_config.h>

#include <CLI/CLI.hpp>

#include "commands/host_command.h"
#include "platform/hid/access_doctor.h"
#include "platform/hid/virtual_bus_presence.h"

namespace nvkit::host {

void AddDoctorCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "doctor",
      "check what stops this user from using an NV-Probe over USB: device attached, hidraw node "
      "and its access rights, udev rules, another program holding it");
  command->callback([] {
    namespace hid = platform::hid;
    std::vector<hid::DoctorFinding> findings = hid::ExamineVirtualBus("NV-Probe", NVKIT_ADAPTER_VID);
    if (findings.empty()) findings = hid::ExamineDeviceAccess("NV-Probe", NVKIT_ADAPTER_VID, 0, {});
    throw CLI::RuntimeError(hid::PrintFindings(findings));
  });
}

}  // namespace nvkit::host
