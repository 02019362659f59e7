// One device's part of a programming run: the command object that reaches it, the chip-type and
// variant records it runs with, its image, and the reporting of each step to the run's reporter.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/message_box.h"
#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/protocol/isp_command.h"
#include "usbwriter/run/run_parameters.h"
#include "usbwriter/run/run_reporter.h"

namespace nvkit::usbwriter::run {

inline constexpr const char* kErrorCaption = "Error";

class DeviceSession {
 public:
  DeviceSession(const RunParameters& parameters, protocol::ISP_Command& isp, RunReporter& reporter,
                int device, std::span<const uint8_t> image);

  const RunParameters& Parameters() const { return parameters_; }
  protocol::ISP_Command& Isp() { return isp_; }
  int ChipType() const { return parameters_.chipType; }
  int Device() const { return device_; }
  const chips::ChipTypeRecord& TypeRecord() const { return chips::ChipTypeRecordOf(ChipType()); }
  const chips::VariantRecord& Variant() const { return *variant_; }
  void SetVariant(int index) { variant_ = &chips::VariantRecordOf(index); }
  std::span<const uint8_t> Image() const { return image_; }
  // The image's 32-bit little-endian value at byte offset `at`.
  uint32_t ImageU32(std::size_t at) const;

  void Log(const std::string& line);
  // A message box with caption "Error"; returns false, the result of the failing device.
  bool Fail(const std::string& text);
  // The line in the log and the same text in a box; false.
  bool FailLogged(const std::string& text);
  // The command's status through ReportStep: true for success, else the line is logged.
  bool Step(int status, int step);
  bool Ask(const std::string& question);
  void Progress(int percent);
  void Status(RunStatus status);
  void Wait(uint32_t ms);
  // Message boxes of the command layer, routed to the reporter.
  platform::MessageBoxSink& Boxes() { return boxes_; }
  protocol::AddLog LogSink();

 private:
  class ReporterBoxes final : public platform::MessageBoxSink {
   public:
    explicit ReporterBoxes(DeviceSession& session) : session_(session) {}
    int Show(std::string_view text, std::string_view caption, uint32_t style) override;

   private:
    DeviceSession& session_;
  };

  const RunParameters& parameters_;
  protocol::ISP_Command& isp_;
  RunReporter& reporter_;
  int device_;
  std::span<const uint8_t> image_;
  const chips::VariantRecord* variant_;
  ReporterBoxes boxes_{*this};
};

}  // namespace nvkit::usbwriter::run
