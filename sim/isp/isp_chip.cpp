/*
 * Simulates one ISP chip on the virtual HID bus. The constructor derives the chip's identity,
 * flash and option word from its config. Each set-feature report goes either to the running
 * programming transfer as a data block or through the command table. Handlers store their reply in
 * the shared state, which the next get-feature read returns, overlaid with the busy pattern while
 * the timing model keeps the chip busy. One mutex guards state, memory and option word.
 */
#include "sim/isp/isp_chip.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "sim/isp/command_table.h"
#include "sim/isp/commands.h"

namespace nvkit::sim {

using isp::Clock;

namespace {

std::array<uint8_t, 4> VersionOf(const IspChipConfig& config, const isp::ChipFamily& type) {
  std::array<uint8_t, 4> version = config.version.value_or(type.expectedVersion);
  // Without an explicit version, families with two fixed bytes get zeros in the per-chip bytes 2
  // and 3.
  if (!config.version && type.fixedVersionBytes == 2) version[2] = version[3] = 0;
  // The variant byte is byte 2 on the 32-bit families and byte 3 on the others; a configured
  // variant overrides it even inside an explicit version.
  const std::size_t variantByte = isp::IsWideFamily(type.type) ? 2 : 3;
  if (config.variant) version[variantByte] = *config.variant;
  return version;
}

// A variant byte past the type's variants still gives a working chip, laid out as its first.
isp::ChipIdentity IdentityOf(const IspChipConfig& config) {
  isp::ChipIdentity identity;
  identity.type = isp::FamilyOfModel(config.model).value_or(0);
  identity.record = &isp::FamilyRecord(identity.type);
  identity.version = VersionOf(config, *identity.record);
  const int variant = isp::VariantOfVersion(identity.type, identity.version)
                          .value_or(identity.record->firstVariant);
  identity.variant = &isp::VariantRecord(variant);
  identity.timing = &isp::BusyClassRecord(identity.record->timingClass);
  return identity;
}

std::array<uint8_t, 4> InitialOptionWord(const IspChipConfig& config) {
  std::array<uint8_t, 4> word{0xFF, 0xFF, 0xFF, 0xFF};
  std::copy_n(config.optionBytes.begin(), std::min<std::size_t>(4, config.optionBytes.size()),
              word.begin());
  if (config.securityLevel) {
    // Masking with 3 keeps any level inside the four security words. The chosen word lands
    // little-endian in bytes 2 and 3 and overrides any configured option bytes there.
    const uint16_t security = isp::kSecurityWords[*config.securityLevel & 3];
    word[2] = static_cast<uint8_t>(security);
    word[3] = static_cast<uint8_t>(security >> 8);
  }
  return word;
}

}  // namespace

// The initializers run in the members' declaration order, which puts config_ before identity_ and
// identity_ before memory_; each one depends on the member before it.
IspChip::IspChip(IspChipConfig config, probe::CommandLog* log)
    : config_(std::move(config)),
      identity_(IdentityOf(config_)),
      log_(log),
      dataBytes_(static_cast<std::size_t>(identity_.record->reportDataBytes)),
      memory_(identity_.type, identity_.variant->index),
      optionWord_(InitialOptionWord(config_)) {
  // The 8-bit types also copy the configured option bytes into the flash's option window, as many
  // as fit.
  if (!isp::IsWideFamily(identity_.type)) {
    std::span<uint8_t> window = memory_.OptionWindow();
    std::copy_n(config_.optionBytes.begin(), std::min(window.size(), config_.optionBytes.size()),
                window.begin());
  }
  state_.reply.assign(dataBytes_, 0);
}

DeviceDescriptor IspChip::Descriptor() const {
  DeviceDescriptor descriptor;
  descriptor.vendorId = isp::kMakerVendorId;
  descriptor.productId = identity_.record->productId;
  descriptor.path = config_.path;
  descriptor.serial = config_.serial;
  descriptor.manufacturer = "Norvane";
  descriptor.product = fmt::format("{} ISP", config_.model);
  descriptor.instance = config_.serial;
  descriptor.inputReportLength = 0;
  descriptor.outputReportLength = 0;
  descriptor.featureReportLength = static_cast<uint16_t>(dataBytes_ + 1);
  return descriptor;
}

void IspChip::Attach(InputReportSink&) {}

void IspChip::OnOutputReport(std::span<const uint8_t>) {}

bool IspChip::OnSetFeature(std::span<const uint8_t> report) {
  // A report of any other length, or one with a non-zero report ID, is refused before the lock is
  // taken.
  if (report.size() != dataBytes_ + 1 || report[0] != 0) return false;
  std::lock_guard lock(mutex_);
  const std::span<const uint8_t> data = report.subspan(1);
  if (TakesBlock(data)) {
    HandleBlock(data);
  } else {
    HandleCommand(data);
  }
  return true;
}

// In the user firmware the feature report reads as zeros.
std::optional<std::vector<uint8_t>> IspChip::OnGetFeature(uint8_t reportId) {
  if (reportId != 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> report(dataBytes_ + 1, 0);
  if (!state_.bootMode) return report;
  std::copy(state_.reply.begin(), state_.reply.end(), report.begin() + 1);
  // While the chip is busy, the status bytes after the echo read as the busy pattern and the rest
  // as zero. Once busyUntil passes, the stored reply shows without another command.
  if (state_.replyShowsBusy && Clock::now() < state_.busyUntil) {
    std::fill(report.begin() + 1 + isp::kEchoBytes, report.end(), 0);
    std::copy(isp::kBusy.begin(), isp::kBusy.end(), report.begin() + 1 + isp::kEchoBytes);
  }
  return report;
}

void IspChip::Reset() {
  std::lock_guard lock(mutex_);
  state_ = {};
  // state_ = {} leaves the reply empty, and it is resized here because Answer writes into it
  // without growing it.
  state_.reply.assign(dataBytes_, 0);
}

std::vector<uint8_t> IspChip::ImageOut() const {
  std::lock_guard lock(mutex_);
  std::vector<uint8_t> image(memory_.Bytes().begin(), memory_.Bytes().end());
  if (isp::IsWideFamily(identity_.type)) {
    image.insert(image.end(), optionWord_.begin(), optionWord_.end());
  } else {
    const std::span<const uint8_t> window = memory_.OptionWindow();
    image.insert(image.end(), window.begin(), window.end());
  }
  return image;
}

isp::CommandContext IspChip::Context() {
  return {config_, identity_, state_, memory_, optionWord_, Clock::now()};
}

bool IspChip::IsPollRequest(std::span<const uint8_t> data) const {
  static constexpr std::array<uint8_t, 8> kPoll = {
      isp::code::kEnableCheckData, isp::kHeader1, isp::kHeader2, 0, 0, 0, 0, 0};
  return isp::FormOf(identity_.type) == isp::CommandForm::kSecondGeneration &&
         std::equal(kPoll.begin(), kPoll.end(), data.begin());
}

bool IspChip::IsBootModeRequest(std::span<const uint8_t> data) const {
  std::array<uint8_t, 8> expected = isp::kBootModeRequest;
  if (identity_.type == 6) expected.back() = isp::kBootModeLastByteType6;
  return std::equal(expected.begin(), expected.end(), data.begin());
}

// A transfer in progress takes the next report as data unless the host has gone quiet. The
// second generation polls for the EnableProgram reply before it sends the first block.
bool IspChip::TakesBlock(std::span<const uint8_t> data) {
  if (!state_.transfer) return false;
  // This way the poll is answered as a command and does not become the first block.
  if (!state_.transfer->started && IsPollRequest(data)) return false;
  // Inside the limit any report is taken as data, even a boot-mode request. Past the limit the
  // transfer is dropped and this report is handled as a command.
  if (Clock::now() - state_.transfer->lastReport <= config_.dataBlockLimit) return true;
  Log(fmt::format("programming transfer abandoned with {} block(s) missing: nothing within {} ms",
                  state_.transfer->blocksLeft, config_.dataBlockLimit.count()));
  state_.transfer.reset();
  return false;
}

// Flash busy with the previous block: the data report waits, as the chip holds off the
// transfer until it can take it.
void IspChip::WaitUntilReady() {
  // The sleep runs with the mutex held, so feature reads from other threads wait as well.
  if (Clock::now() < state_.busyUntil) std::this_thread::sleep_until(state_.busyUntil);
}

void IspChip::HandleBlock(std::span<const uint8_t> data) {
  WaitUntilReady();
  isp::CommandContext context = Context();
  Log(isp::ProgramBlock(context, data));
}

void IspChip::HandleCommand(std::span<const uint8_t> data) {
  if (IsBootModeRequest(data)) {
    // The boot-mode request works in any mode and clears the password, ISP entry and any transfer
    // before the boot firmware starts.
    state_ = {};
    state_.reply.assign(dataBytes_, 0);
    state_.bootMode = true;
    Log("boot-mode request: boot firmware runs");
    return;
  }
  const isp::Request request(data);
  // Outside the boot firmware, or without both header bytes, the report is dropped with no change
  // to the reply and no log line.
  if (!state_.bootMode || data[1] != isp::kHeader1 || data[2] != isp::kHeader2) return;
  isp::CommandContext context = Context();
  const isp::CommandForm form = isp::FormOf(identity_.type);
  const isp::CommandEntry* command = isp::FindCommand(form, request.Code());
  std::string outcome;
  if (command == nullptr) {
    outcome = isp::Refuse(context, request, "unknown command");
  } else if (context.now < state_.busyUntil && request.Code() != isp::code::kEnableCheckData) {
    context.Answer(request, isp::kBusy);
    outcome = "refused: busy";
  } else if (form == isp::CommandForm::kSecondGeneration && !state_.ispEntered &&
             request.Code() != isp::code::kEnterIspMode) {
    outcome = isp::Refuse(context, request, "EnterISPMode first");
  } else {
    outcome = command->handler(context, request);
  }
  Log(fmt::format("0x{:02X} {} {}", request.Code(), command ? command->name : "?", outcome));
}

void IspChip::Log(std::string_view line) {
  if (log_ != nullptr) log_->Write(fmt::format("{} {}", config_.path, line));
}

}  // namespace nvkit::sim
