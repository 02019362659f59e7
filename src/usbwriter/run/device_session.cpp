/*
 * Ties one device's index to the run's parameters, command object, reporter and image. It routes
 * that device's logs, failures, questions and progress to the reporter, tagged with the index. The
 * variant starts as the chip type's first one until dispatch picks another with SetVariant.
 */
#include "usbwriter/run/device_session.h"

#include "usbwriter/protocol/isp_steps.h"

namespace nvkit::usbwriter::run {

DeviceSession::DeviceSession(const RunParameters& parameters, protocol::ISP_Command& isp,
                             RunReporter& reporter, int device, std::span<const uint8_t> image)
    : parameters_(parameters),
      isp_(isp),
      reporter_(reporter),
      device_(device),
      image_(image),
      variant_(&chips::VariantRecordOf(chips::ChipTypeRecordOf(parameters.chipType).firstVariant)) {
}

uint32_t DeviceSession::ImageU32(std::size_t at) const {
  // Any read that would pass the image end gives 0 rather than failing.
  if (at + 4 > image_.size()) return 0;
  // Byte 3 is cast first because shifting a byte of 0x80 or more left by 24 as an int would
  // overflow.
  return image_[at] | image_[at + 1] << 8 | image_[at + 2] << 16 |
         static_cast<uint32_t>(image_[at + 3]) << 24;
}

void DeviceSession::Log(const std::string& line) {
  reporter_.Log(device_, line);
}

bool DeviceSession::Fail(const std::string& text) {
  reporter_.Message(device_, text, kErrorCaption);
  return false;
}

bool DeviceSession::FailLogged(const std::string& text) {
  Log(text);
  return Fail(text);
}

bool DeviceSession::Step(int status, int step) {
  return protocol::ReportStep(status, step, LogSink());
}

bool DeviceSession::Ask(const std::string& question) {
  return reporter_.Ask(device_, question, kErrorCaption);
}

void DeviceSession::Progress(int percent) {
  reporter_.Progress(device_, percent);
}

void DeviceSession::Status(RunStatus status) {
  reporter_.Status(device_, status);
}

void DeviceSession::Wait(uint32_t ms) {
  WaitFor(parameters_, ms);
}

protocol::AddLog DeviceSession::LogSink() {
  // The lambda holds this, so the sink must not be called after the session is gone.
  return [this](const std::string& line) { Log(line); };
}

int DeviceSession::ReporterBoxes::Show(std::string_view text, std::string_view caption,
                                       uint32_t style) {
  const std::string message(text);
  // Only yes/no boxes become questions; any other style is shown as a message and answered as OK.
  if ((style & platform::MB_TYPEMASK) == platform::MB_YESNO)
    return session_.reporter_.Ask(session_.device_, message, std::string(caption)) ? platform::IDYES
                                                                                   : platform::IDNO;
  session_.reporter_.Message(session_.device_, message, std::string(caption));
  return platform::IDOK;
}

}  // namespace nvkit::usbwriter::run
