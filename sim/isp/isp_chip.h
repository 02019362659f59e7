// A maker's USB chip in its boot firmware as a device on the virtual HID bus: every command is
// one feature report of the chip type's length, answered by the reply the next feature read
// returns. The chip starts in its user firmware and enters the boot firmware on the boot-mode
// request; its flash survives a reset.
#pragma once

#include <mutex>
#include <vector>

#include "sim/isp/chip_memory.h"
#include "sim/isp/chip_state.h"
#include "sim/isp/command_context.h"
#include "sim/isp/isp_chip_config.h"
#include "sim/probe/command_log.h"
#include "sim/vhid/device_model.h"

namespace nvkit::sim {

class IspChip : public DeviceModel {
 public:
  // `config.model` must be a name of the chip-name table (IspChipConfigFor checks it). `log`
  // (may be null) gets one line per command and must outlive the chip.
  explicit IspChip(IspChipConfig config, probe::CommandLog* log = nullptr);

  DeviceDescriptor Descriptor() const override;
  void Attach(InputReportSink& inputs) override;
  // The chips carry everything in feature reports; output reports are ignored.
  void OnOutputReport(std::span<const uint8_t> report) override;
  bool OnSetFeature(std::span<const uint8_t> report) override;
  std::optional<std::vector<uint8_t>> OnGetFeature(uint8_t reportId) override;
  // Power cycle: back in the user firmware; flash and option bytes stay.
  void Reset() override;

  int ChipType() const { return identity_.type; }
  int Variant() const { return identity_.variant->index; }
  // Program memory followed by the option bytes (8-bit types: the option commands' bytes;
  // 32-bit types: B0-B3). Thread-safe.
  std::vector<uint8_t> ImageOut() const;

 private:
  isp::CommandContext Context();
  void HandleCommand(std::span<const uint8_t> data);
  void HandleBlock(std::span<const uint8_t> data);
  bool IsBootModeRequest(std::span<const uint8_t> data) const;
  bool IsPollRequest(std::span<const uint8_t> data) const;
  bool TakesBlock(std::span<const uint8_t> data);
  void WaitUntilReady();
  void Log(std::string_view line);

  IspChipConfig config_;
  isp::ChipIdentity identity_;
  probe::CommandLog* log_;
  std::size_t dataBytes_ = 8;

  mutable std::mutex mutex_;
  isp::ChipMemory memory_;
  std::array<uint8_t, 4> optionWord_{};
  isp::ChipState state_;
};

}  // namespace nvkit::sim
