#include "usbwriter/run/programming_worker.h"

#include <fmt/format.h>

#include <thread>

#include "platform/timing.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/run/device_dispatch.h"

namespace nvkit::usbwriter::run {

namespace {

std::vector<int> DevicesOf(int mask) {
  std::vector<int> devices;
  for (int i = 0; (static_cast<unsigned>(mask) >> i) > 0; ++i)
    if ((mask >> i) & 1) devices.push_back(i);
  return devices;
}

// One device with its own command object over its own copy of the device table.
DeviceResult ProgramOne(const RunParameters& parameters, transport::HidTransport transport,
                        RunReporter& reporter, int device) {
  DeviceResult result;
  result.device = device;
  reporter.DeviceStarted(device);
  if (device >= transport.HID_Count()) {
    reporter.Log(device, fmt::format("No. {:03d}: no such device among the {} found", device + 1,
                                     transport.HID_Count()));
    reporter.DeviceFinished(device, false);
    return result;
  }
  transport.Select_HID(device);
  protocol::ISP_Command isp(transport);
  if (parameters.delay) isp.SetDelay(parameters.delay);
  std::vector<uint8_t> image = parameters.image;
  std::optional<rolling::Reservation> reservation;
  if (parameters.rollingCode != nullptr) {
    reservation = parameters.rollingCode->Reserve();
    const rolling::RollingCodeSettings& settings = parameters.rollingCode->Settings();
    if (!reservation ||
        !rolling::ApplyRollingCode(image, parameters.chipType, settings, reservation->value)) {
      if (reservation) parameters.rollingCode->Release(*reservation);
      reporter.Log(device, "Rolling code: no value could be given to this chip; not programmed.");
      reporter.DeviceFinished(device, false);
      return result;
    }
  }
  DeviceSession session(parameters, isp, reporter, device, image);
  result.success = ProgramDevice(session);
  if (reservation) {
    if (result.success) {
      result.rollingValue = reservation->value;
      if (!parameters.rollingCode->Commit(*reservation))
        reporter.Log(device, "Rolling code: the advanced value could not be saved.");
      reporter.Log(device, "Rolling Value : " + rolling::GroupedText(reservation->value));
    } else {
      parameters.rollingCode->Release(*reservation);
    }
  }
  reporter.DeviceFinished(device, result.success);
  return result;
}

bool StopRequested(const RunParameters& parameters) {
  return parameters.stop != nullptr && parameters.stop->load();
}

std::vector<DeviceResult> RunOneAfterAnother(const RunParameters& parameters,
                                             const transport::HidTransport& devices,
                                             RunReporter& reporter) {
  std::vector<DeviceResult> results;
  for (int i = 0; (static_cast<unsigned>(parameters.deviceMask) >> i) > 0; ++i) {
    if ((parameters.deviceMask >> i) & 1) {
      if (StopRequested(parameters)) {
        DeviceResult skipped;
        skipped.device = i;
        skipped.started = false;
        results.push_back(skipped);
        continue;
      }
      results.push_back(ProgramOne(parameters, devices, reporter, i));
    }
    if (!StopRequested(parameters)) WaitFor(parameters, kBetweenDevicesMs);
  }
  return results;
}

std::vector<DeviceResult> RunAtOnce(const RunParameters& parameters,
                                    const transport::HidTransport& devices, RunReporter& reporter) {
  const std::vector<int> chosen = DevicesOf(parameters.deviceMask);
  std::vector<DeviceResult> results(chosen.size());
  std::vector<std::thread> workers;
  workers.reserve(chosen.size());
  for (std::size_t k = 0; k < chosen.size(); ++k)
    workers.emplace_back(
        [&, k] { results[k] = ProgramOne(parameters, devices, reporter, chosen[k]); });
  for (std::thread& worker : workers) worker.join();
  return results;
}

}  // namespace

RunResult RunProgramming(const RunParameters& parameters, const transport::HidTransport& devices,
                         RunReporter& reporter) {
  const uint64_t start = platform::TickCount64();
  RunResult result;
  result.devices = parameters.parallel ? RunAtOnce(parameters, devices, reporter)
                                       : RunOneAfterAnother(parameters, devices, reporter);
  if (!result.devices.empty()) result.lastResult = result.devices.back().success;
  result.seconds = static_cast<double>(platform::TickCount64() - start) / 1000.0;
  reporter.Log(RunReporter::kWholeRun, fmt::format("Total Time = {:.1f} sec", result.seconds));
  return result;
}

}  // namespace nvkit::usbwriter::run
