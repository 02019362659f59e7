/*
 * Builds and shows the message for a failed port operation. PortFailureText puts the function and
 * step on the first line, then the link's last-failure text and, when given, the address.
 * ReportPortFailure reads that failure from the adapter link and shows the text in a box with OK.
 * A combined read whose output report failed gets one extra box first. The result is always
 * kPortFailed.
 */
#include "target/port_failure.h"

#include <fmt/format.h>

#include "target/port_operations.h"

namespace nvkit::nvprobe {
namespace {

constexpr std::string_view kCombinedRead = "New_MemOpt_ReadMemData";

}  // namespace

std::string PortFailureText(std::string_view function, std::string_view step,
                            const LinkFailure& failure, std::optional<uint32_t> address) {
  std::string text = fmt::format("{}->{} failed.\n", function, step);
  const std::string detail = failure.Text();
  // Address and link detail share one line when both exist. With only an address the line is
  // "Address 0x00001000\n", and with neither only the first line remains.
  if (address && !detail.empty())
    return text + fmt::format("Address 0x{:08X}: {}\n", *address, detail);
  if (address) return text + fmt::format("Address 0x{:08X}\n", *address);
  if (!detail.empty()) text += detail + "\n";
  return text;
}

int ReportPortFailure(PortHost& host, std::string_view function, std::string_view step,
                      std::optional<uint32_t> address) {
  // Taken from the link at report time, so it describes the link's most recent recorded failure.
  const LinkFailure failure = host.Link().LastFailure();
  // The combined read's own text for an output report the adapter did not take.
  if (step == kCombinedRead && failure.step == LinkStep::kOutputReport) {
    host.ShowMessageOk("New_MemOpt_ReadMemData->NVX_HIDReportOut failed.\n");
  }
  host.ShowMessageOk(PortFailureText(function, step, failure, address));
  return kPortFailed;
}

}  // namespace nvkit::nvprobe
