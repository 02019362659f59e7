/*
 * Answers GDB's register and memory packets through the IdeSession. Registers are addressed by GDB
 * number via RegisterOfNumber, whose entry can denote a field inside a wider driver word, so reads
 * extract that field and writes merge into it. Memory reads try three sources in order: the stack
 * line kept by ReadAheadStackLine, the flash read cache, then the target itself.
 * ExpeditedRegisters records the stop SP that ReadAheadStackLine needs, so it must run first for a
 * read-ahead to happen.
 */
#include "gdbserver/register_memory_packets.h"

#include <fmt/format.h>

#include <array>

#include "gdbserver/error_replies.h"
#include "gdbserver/rsp_framing.h"
#include "gdbserver/rsp_request.h"
#include "gdbserver/target_description.h"

namespace nvkit::host::gdb {
namespace {

constexpr uint32_t kSpNumber = 13;
constexpr uint32_t kPcNumber = 15;
constexpr uint32_t kXpsrNumber = 16;
constexpr uint32_t kMspNumber = 17;
constexpr uint32_t kPspNumber = 18;
constexpr uint32_t kControlNumber = 20;
constexpr uint32_t kIpsrMask = 0x1FF;
constexpr uint32_t kControlSpsel = 1u << 1;
constexpr std::size_t kRegisterHexDigits = 8;

}  // namespace

// The flash cache is given a callback into ReadTarget, so its misses go through the same driver
// read as uncached reads.
RegisterMemoryPackets::RegisterMemoryPackets(IdeSession& session, uint32_t maxRead,
                                             std::vector<FlashBlocks> flash)
    : session_(session),
      maxRead_(maxRead),
      flashReads_(std::move(flash), [this](uint32_t address, uint8_t* data, uint32_t length) {
        return ReadTarget(address, data, length);
      }) {}

// packet must be non-empty, since front() is read. An unhandled letter gives "", the empty reply
// GDB takes as unsupported.
std::string RegisterMemoryPackets::Handle(std::string_view packet) {
  const std::string_view arguments = packet.substr(1);
  switch (packet.front()) {
    case 'g':
      return ReadAll();
    case 'G':
      return WriteAll(arguments);
    case 'p':
      return ReadOne(arguments);
    case 'P':
      return WriteOne(arguments);
    case 'm':
      return ReadMemory(arguments);
    case 'M': {
      const auto write = ParseHexWrite(arguments);
      return write ? WriteMemory(write->address, write->bytes) : kMalformed;
    }
    case 'X': {
      const auto write = ParseBinaryWrite(arguments);
      return write ? WriteMemory(write->address, write->bytes) : kMalformed;
    }
    default:
      return "";
  }
}

std::string RegisterMemoryPackets::ReadAll() {
  RgARMCM core{};
  if (!session_.ReadAllRegisters(core)) return kTargetAccess;
  std::string hex;
  // Registers go out in GDB number order, each as one fixed-width hex field, which is the layout
  // WriteAll parses back.
  for (uint32_t number = 0; number < RegisterCount(); ++number) {
    hex += RegisterHex(ValueOf(core, *RegisterOfNumber(number)));
  }
  return hex;
}

// Only the registers whose value changes are written: SP and MSP name one register, and writing
// an unchanged MSP after a changed SP would undo the change.
std::string RegisterMemoryPackets::WriteAll(std::string_view hex) {
  // The payload must hold exactly eight hex digits per register, no more and no fewer.
  if (hex.size() != RegisterCount() * kRegisterHexDigits) return kMalformed;
  RgARMCM core{};
  if (!session_.ReadAllRegisters(core)) return kTargetAccess;
  for (uint32_t number = 0; number < RegisterCount(); ++number) {
    const auto value =
        ParseRegisterHex(hex.substr(number * kRegisterHexDigits, kRegisterHexDigits));
    if (!value) return kMalformed;
    if (*value == ValueOf(core, *RegisterOfNumber(number))) continue;
    if (!WriteRegisterNumber(number, *value)) return kTargetAccess;
  }
  return "OK";
}

std::string RegisterMemoryPackets::ReadOne(std::string_view number) {
  const auto parsed = ParseHex32(number);
  if (!parsed) return kMalformed;
  const auto reg = RegisterOfNumber(*parsed);
  // An unknown number reads as unavailable, as GDB expects of registers a target lacks.
  if (!reg) return "xxxxxxxx";
  uint32_t word = 0;
  if (!session_.ReadRegister(reg->index, word)) return kTargetAccess;
  // FieldOf extracts this register's part of the driver word, as ValueOf does for each register in
  // ReadAll.
  return RegisterHex(FieldOf(*reg, word));
}

std::string RegisterMemoryPackets::WriteOne(std::string_view assignment) {
  const auto write = ParseRegisterWrite(assignment);
  // An unknown number is malformed here, unlike in ReadOne, because WriteRegisterNumber
  // dereferences the lookup without a check.
  if (!write || !RegisterOfNumber(write->number)) return kMalformed;
  return WriteRegisterNumber(write->number, write->value) ? "OK" : kTargetAccess;
}

bool RegisterMemoryPackets::WriteRegisterNumber(uint32_t number, uint32_t value) {
  const CoreRegisterName reg = *RegisterOfNumber(number);
  uint32_t word = 0;
  // A non-negative byte means WithField merges the value into the current driver word, so that
  // word is read first. Otherwise word stays 0.
  if (reg.byte >= 0 && !session_.ReadRegister(reg.index, word)) return false;
  return session_.WriteRegister(reg.index, WithField(reg, word, value));
}

bool RegisterMemoryPackets::WritePc(uint32_t pc) {
  return WriteRegisterNumber(kPcNumber, pc);
}

std::string RegisterMemoryPackets::ExpeditedRegisters() {
  // The array is indexed by GDB number up to CONTROL; only PC through CONTROL are filled.
  std::array<uint32_t, kControlNumber + 1> values{};
  std::string fields;
  // stopSp_ is cleared first so that a failed read leaves no stale SP for ReadAheadStackLine.
  stopSp_.reset();
  for (uint32_t number = kPcNumber; number <= kControlNumber; ++number) {
    const CoreRegisterName reg = *RegisterOfNumber(number);
    uint32_t word = 0;
    // One failed read makes the whole result "" and leaves stopSp_ empty.
    if (!session_.ReadRegister(reg.index, word)) return "";
    values[number] = FieldOf(reg, word);
    fields += fmt::format("{:02x}:{};", number, RegisterHex(values[number]));
  }
  // Thread mode with SPSEL set runs on the process stack; everything else on the main stack.
  const bool process =
      (values[kXpsrNumber] & kIpsrMask) == 0 && (values[kControlNumber] & kControlSpsel) != 0;
  // Example: an IPSR of 0 with CONTROL 0x2 picks PSP, while a nonzero exception number in IPSR
  // picks MSP regardless of SPSEL.
  stopSp_ = values[process ? kPspNumber : kMspNumber];
  // SP (number 13) comes first, taken from the chosen stack pointer, followed by PC through
  // CONTROL in number order.
  return fmt::format("{:02x}:{};", kSpNumber, RegisterHex(*stopSp_)) + fields;
}

void RegisterMemoryPackets::ReadAheadStackLine() {
  stackLine_.reset();
  if (!stopSp_) return;
  // The line is aligned down to the cache line size. With 64-byte lines, an SP of 0x20001F38 gives
  // a line at 0x20001F00.
  StackLine line{*stopSp_ - *stopSp_ % CodeReadCache::kLineSize, {}};
  // If the read fails, no line is kept and later m packets fall through to the other sources.
  if (ReadTarget(line.address, line.bytes.data(), CodeReadCache::kLineSize)) stackLine_ = line;
}

std::string RegisterMemoryPackets::ReadMemory(std::string_view arguments) {
  const auto range = ParseAddressLength(arguments);
  if (!range) return kMalformed;
  // A shorter reply is allowed; GDB asks again for the rest.
  const uint32_t length = std::min(range->length, maxRead_);
  // A zero length is answered empty before any source is asked.
  if (length == 0) return "";
  // GDB reads past the stack and into unmapped space as routine: a refusal is an ordinary error
  // reply, nothing to print.
  std::string bytes(length, '\0');
  auto* data = reinterpret_cast<uint8_t*>(bytes.data());
  // A read that runs past the stack line's end misses the line entirely and is served whole by a
  // later source.
  if (!FromStackLine(range->address, {data, length}) &&
      !flashReads_.Read(range->address, {data, length}) &&
      !ReadTarget(range->address, data, length)) {
    return kTargetAccess;
  }
  return ToHex(bytes);
}

bool RegisterMemoryPackets::FromStackLine(uint32_t address, std::span<uint8_t> data) const {
  // The 64-bit sums stop a range near 0xFFFFFFFF from wrapping into a false hit; the read must lie
  // wholly inside the line.
  if (!stackLine_ || address < stackLine_->address ||
      uint64_t{address} + data.size() > uint64_t{stackLine_->address} + CodeReadCache::kLineSize) {
    return false;
  }
  std::copy_n(stackLine_->bytes.begin() + (address - stackLine_->address), data.size(),
              data.begin());
  return true;
}

bool RegisterMemoryPackets::ReadTarget(uint32_t address, uint8_t* data, uint32_t length) {
  AgMemRange where{address, 0, 0, nullptr};
  return session_.AccessMemory(AG_MEM_READ, data, length, where) == AG_MEM_OK;
}

std::string RegisterMemoryPackets::WriteMemory(uint32_t address, std::string bytes) {
  // An empty write, such as GDB's zero-length X probe, succeeds without a driver call.
  if (bytes.empty()) return "OK";
  AgMemRange where{address, 0, 0, nullptr};
  return session_.AccessMemory(AG_MEM_WRITE, reinterpret_cast<uint8_t*>(bytes.data()),
                               static_cast<uint32_t>(bytes.size()), where) == AG_MEM_OK
             ? "OK"
             : kTargetAccess;
}

}  // namespace nvkit::host::gdb
