#include "usbwriter/run/programming_worker.h"

#include <fmt/format.h>

#include <thread>

#include "platform/timing.h"
#include "usbwriter/rolling/rolling_code_ledger.h"
#include "usbwriter/run/device_dispatch.h"
#include "usbwriter/run/device_session.h"
#include "usbwriter/run/last_word_reporter.h"

namespace nvkit::usbwriter::run {

namespace {

constexpr int kMaskBits = 32;

// Bit i chooses device i; all 32 bits count (bit 31 too).
std::vector<int> DevicesOf(int mask) {
  const auto bits = static_cast<uint32_t>(mask);
  std::vector<int> devices;
  for (int i = 0; i < kMaskBits; ++i)
    if ((bits >> i) & 1u) devices.push_back(i);
  return devices;
}

ledger::DeviceIdentity IdentityOf(const transport::HidTransport& transport, int device) {
  const transport::DeviceRecord* record = transport.Device(device);
  if (record == nullptr) return {};
  return ledger::DeviceIdentity{record->devicePath, record->serial};
}

// The device's value, reserved before anything reaches the chip and written into its image;
// nothing after the device was failed with the reason.
std::optional<rolling::Reservation> ReserveValue(const RunParameters& parameters,
                                                 const transport::HidTransport& transport,
                                                 RunReporter& reporter, int device,
                                                 std::vector<uint8_t>& image) {
  std::string error;
  auto reservation = parameters.rollingCode->Reserve(IdentityOf(transport, device), error);
  if (!reservation) {
    reporter.Log(device, "Rolling code: no value could be given to this chip; not programmed.");
    reporter.Message(device, error, kErrorCaption);
    return std::nullopt;
  }
  const rolling::RollingCodeSettings& settings = parameters.rollingCode->Settings();
  if (!rolling::ApplyRollingCode(image, parameters.chipType, settings, reservation->value)) {
    // Checked when the ledger was opened; the value is spent all the same.
    const std::string reason = "Rolling code: the value's place lies outside the image";
    parameters.rollingCode->Finish(*reservation, false, reason, error);
    reporter.Message(device, reason + "; not programmed.", kErrorCaption);
    return std::nullopt;
  }
  return reservation;
}

// The chip's result in the ledger: the value confirmed or failed, and the production log's row.
void SettleValue(const RunParameters& parameters, const rolling::Reservation& reservation,
                 bool success, const std::string& failingStep, RunReporter& reporter,
                 int device) {
  std::string error;
  if (!parameters.rollingCode->Finish(reservation, success, failingStep, error))
    reporter.Log(device, "Rolling code: the result could not be recorded (" + error +
                             "); the value stays reserved and is never given again.");
  if (success) reporter.Log(device, "Rolling Value : " + rolling::GroupedText(reservation.value));
}

// One device with its own command object over its own copy of the device table.
DeviceResult ProgramOne(const RunParameters& parameters, transport::HidTransport transport,
                        RunReporter& runReporter, int device) {
  DeviceResult result;
  result.device = device;
  LastWordReporter reporter(runReporter);
  reporter.DeviceStarted(device);
  if (device >= transport.HID_Count()) {
    reporter.Log(device, fmt::format("No. {:03d}: no such device among the {} found", device + 1,
                                     transport.HID_Count()));
    reporter.DeviceFinished(device, false);
    return result;
  }
  transport.Select_HID(device);
  // Held for the whole device, so a second program cannot interleave its reports with ours.
  if (const std::string why = transport.Claim_HID(); !why.empty()) {
    reporter.Message(device, why, kErrorCaption);
    reporter.DeviceFinished(device, false);
    return result;
  }
  protocol::ISP_Command isp(transport);
  if (parameters.delay) isp.SetDelay(parameters.delay);
  std::vector<uint8_t> image = parameters.image;
  std::optional<rolling::Reservation> reservation;
  if (parameters.rollingCode != nullptr) {
    reservation = ReserveValue(parameters, transport, reporter, device, image);
    if (!reservation) {
      reporter.DeviceFinished(device, false);
      return result;
    }
  }
  DeviceSession session(parameters, isp, reporter, device, image);
  result.success = ProgramDevice(session);
  if (reservation) {
    // Settled whatever the result: a chip that failed may hold its value all the same.
    SettleValue(parameters, *reservation, result.success, reporter.LastWord(), reporter, device);
    if (result.success) result.rollingValue = reservation->value;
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
  // The pause lets a chip leave its boot firmware before the next is switched; devices not
  // chosen need none.
  std::vector<DeviceResult> results;
  for (const int device : DevicesOf(parameters.deviceMask)) {
    if (StopRequested(parameters)) {
      DeviceResult skipped;
      skipped.device = device;
      skipped.started = false;
      results.push_back(skipped);
      continue;
    }
    results.push_back(ProgramOne(parameters, devices, reporter, device));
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
