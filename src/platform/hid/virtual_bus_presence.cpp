/*
 * Checks that the simulator's socket named by kVirtualBusVariable accepts connections before a
 * tool looks for devices, and builds the doctor's report on it. VirtualBusProblem polls for a
 * connection until a deadline and turns a missing listener into one instruction. ExamineVirtualBus
 * connects once, enumerates the bus and counts the devices of one vendor. Neither function does
 * anything when the variable is unset or empty.
 */
#include "platform/hid/virtual_bus_presence.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/hid/hid_device.h"
#include "platform/hid/seqpacket_socket.h"
#include "platform/hid/virtual_bus_client.h"
#include "platform/reply_timeout.h"

namespace nvkit::platform::hid {

std::chrono::milliseconds SimulatorStartWait() {
  // With the default 2000 ms reply wait this is 2000 * 3 / 2 = 3000 ms. The multiplication comes
  // before the division so no half-second is lost.
  return std::chrono::milliseconds(ReplyTimeoutMs(2000) * 3 / 2);
}

std::string VirtualBusProblem(std::chrono::milliseconds wait) {
  const char* path = std::getenv(kVirtualBusVariable);
  if (path == nullptr || *path == '\0') return {};
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Each attempt opens a fresh connection. With a wait of 0 the deadline has already passed after
  // the first try, so exactly one attempt is made.
  for (;;) {
    if (SeqPacketSocket::Connect(path).IsOpen()) return {};
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Retries every 50 ms, so a simulator that creates its socket mid-wait is found within about
    // 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::string("no simulator listens on ") + path + " (" + kVirtualBusVariable +
         "): start 'nvsim --socket " + path + "' first, or unset " + kVirtualBusVariable +
         " to use devices on USB";
}

std::vector<DoctorFinding> ExamineVirtualBus(std::string_view what, uint16_t vendorId) {
  const char* path = std::getenv(kVirtualBusVariable);
  if (path == nullptr || *path == '\0') return {};
  const std::string where = std::string(kVirtualBusVariable) + " is set: the tools use the " +
                            "simulator at " + path + " instead of USB";
  // The probe stays open until the function returns, so PeerPid below names the process that
  // answered this very connection.
  const SeqPacketSocket probe = SeqPacketSocket::Connect(path);
  if (!probe.IsOpen()) {
    // A zero wait because the doctor reports the state as it is now. The problem sentence is the
    // entry marked true.
    return {{false, where}, {true, VirtualBusProblem(std::chrono::milliseconds(0))}};
  }
  const std::vector<DeviceInfo> devices = EnumerateVirtual(path);
  // Only devices of `vendorId` count; other devices on the bus are ignored.
  const auto count = std::count_if(devices.begin(), devices.end(),
                                   [&](const DeviceInfo& d) { return d.vendorId == vendorId; });
  std::vector<DoctorFinding> findings{
      {false, where},
      {false, "a simulator (pid " + std::to_string(probe.PeerPid()) + ") serves " + path}};
  if (count == 0) {
    findings.push_back({true, "the simulator has no " + std::string(what) +
                                  ": restart nvsim with a --device that adds one (nvsim --help)"});
  } else {
    findings.push_back({false, std::to_string(count) + " " + std::string(what) +
                                   (count == 1 ? " is" : "s are") + " on the simulator's bus"});
  }
  return findings;
}

}  // namespace nvkit::platform::hid
