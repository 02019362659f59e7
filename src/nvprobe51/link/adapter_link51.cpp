/*
 * Runs the 8051 adapter protocol over an AdapterPort in 64-byte reports. Open, Close, Exchange and
 * QueryAdapterInfo take the busy claim first. The command senders build a Request51 report and
 * call Exchange, which sends it and then reads replies until one with the same prefix and command
 * byte carries an ending status. Transfer splits memory moves into 56-byte chunks, with one
 * exchange per chunk. Failures come back as false, nullopt or 1, and the first failure text is
 * kept until ClearFailure; info_ is shared across threads under its own mutex.
 */
#include "link/adapter_link51.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "platform/text_basics.h"

namespace nvkit::nvprobe51 {
namespace {

// The info query uses the info prefix and this code in bytes 2-3; a valid reply carries the two
// reply codes below in the same bytes.
constexpr uint16_t kAdapterInfoRequest = 0xF000;
constexpr uint8_t kAdapterInfoReplyCode0 = 0xF0;
constexpr uint8_t kAdapterInfoReplyCode1 = 0x10;
// Payload text of 2 to 120 digits (two per byte, 60 bytes at most) is sent; any other length sends
// Connect bare.
constexpr uint32_t kMinPayloadDigits = 2;
constexpr uint32_t kMaxPayloadDigits = 2 * kMaxPayloadBytes;

// Status reply fields (big-endian).
constexpr size_t kStatusChipIdAt = 4;
// Byte offsets in a status reply, with sizes fixed by RegisterImage51: PC 8-9, four special bytes
// 10-13, DPTR 14-15, eight extra bytes 16-23, sixteen registers 24-39.
constexpr size_t kStatusPcAt = 8;
constexpr size_t kStatusSpecialAt = 10;
constexpr size_t kStatusDptrAt = 14;
constexpr size_t kStatusExtraAt = 16;
constexpr size_t kStatusRegistersAt = 24;
constexpr size_t kStatusFirmwareAt = 40;

// Adapter-information reply fields.
constexpr size_t kInfoFirmwareAt = 4;
// The 16 customer bytes at 16-31 become 32 hex digits; the hardware version is the single byte at
// 32.
constexpr size_t kInfoChipIdAt = 8;
constexpr size_t kInfoCustomerAt = 16;
constexpr size_t kInfoCustomerBytes = 16;
constexpr size_t kInfoHardwareAt = 32;

// PC 2 + special 4 + DPTR 2 + extra 8 = 16 bytes, which leaves room for the first 15 register
// bytes in a 31-byte block. That fits one 56-byte chunk.
constexpr size_t kWholeBlockLength = 31;
constexpr size_t kPcOnlyLength = 2;

// Byte 3 of a reply holds the status, so only the prefix and the high code byte are compared.
// Request 1F 73 C5 00 matches reply 1F 73 C5 10. Codes that differ only in their low byte, such as
// the two erases, look alike in replies.
bool MatchesCommand(const Report51& reply, const Report51& request) {
  return reply[0] == request[0] && reply[1] == request[1] && reply[2] == request[2];
}

// The payload bytes of an even hex text, or nothing when a digit is not hex.
std::optional<std::vector<uint8_t>> HexPairs(const std::string& text) {
  std::vector<uint8_t> bytes;
  // A trailing odd digit is never read; SendConnect rejects odd lengths before calling. For
  // example, "A5" gives {0xA5}.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = platform::HexDigitValue(text[i]);
    const int low = platform::HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

}  // namespace

// The claim keeps Open from running in the middle of another exchange. Products are tried in table
// order, and the first one that opens wins.
bool CAdapterLink::Open() {
  nvprobe::BusyClaim claim(port_);
  if (!claim.Claimed()) {
    Fail("open adapter", "busy flag not released by another exchange");
    return false;
  }
  for (uint16_t product : kAdapterProducts51) {
    if (port_.Open(product)) return true;
  }
  Fail("open adapter", fmt::format("no adapter found (products 0x{:04X}, 0x{:04X})",
                                   kAdapterProducts51[0], kAdapterProducts51[1]));
  return false;
}

void CAdapterLink::Close() {
  // The port is closed whether or not the claim was obtained.
  nvprobe::BusyClaim claim(port_);
  port_.Close();
}

void CAdapterLink::Fail(const char* name, const std::string& step) {
  std::lock_guard lock(failureMutex_);
  // The first failure is the cause; what fails after it (the disconnect) would hide it.
  if (lastFailure_.empty()) lastFailure_ = fmt::format("{}: {}", name, step);
}

void CAdapterLink::Fail(const Command51& command, const std::string& step) {
  Fail(command.name, step);
}

std::string CAdapterLink::LastFailure() const {
  std::lock_guard lock(failureMutex_);
  return lastFailure_;
}

void CAdapterLink::ClearFailure() {
  std::lock_guard lock(failureMutex_);
  lastFailure_.clear();
}

bool CAdapterLink::Send(const Command51& command, const Report51& request) {
  // The port reports the report ID byte as well, so a full send counts 65 bytes.
  const uint32_t written = port_.ReportOut(request.data(), kReportSize);
  if (written == kReportOutAccepted) return true;
  Fail(command,
       fmt::format("output report not accepted ({} of {} bytes)", written, kReportOutAccepted));
  return false;
}

std::optional<uint8_t> CAdapterLink::Exchange(const Command51& command, const Report51& request,
                                              Report51& reply, const OtherReply& onOther) {
  nvprobe::BusyClaim claim(port_);
  if (!claim.Claimed()) {
    Fail(command, "busy flag not released by another exchange");
    return std::nullopt;
  }
  if (!Send(command, request)) return std::nullopt;
  // Long-running rows (the erases) wait longRunningTimeoutMs_, 60000 ms unless
  // SetLongRunningTimeout changes it. Every other row waits kReplyTimeoutMs.
  const uint32_t timeoutMs = command.longRunning ? longRunningTimeoutMs_.load() : kReplyTimeoutMs;
  // Each full report that does not end the command uses one of 500 reads. A short read ends the
  // exchange at once.
  for (uint32_t received = 0; received < kMaxReplyReports; ++received) {
    const uint32_t read = port_.ReportIn(reply.data(), kReportSize, timeoutMs);
    // A long-running command that runs out of time gets the power-cycle advice instead of the
    // plain no-reply text.
    if (read != kReportSize && command.longRunning) {
      Fail(command, fmt::format("the chip did not finish within {} ms (read result 0x{:X}); "
                                "power the target off and on, then try again",
                                timeoutMs, read));
      return std::nullopt;
    }
    if (read != kReportSize) {
      Fail(command, fmt::format("no reply within {} ms (read result 0x{:X})", timeoutMs, read));
      return std::nullopt;
    }
    // `reply` is the receive buffer, so on return it holds the ending report for the caller to
    // parse.
    if (MatchesCommand(reply, request) && command.Ends(reply[3])) return reply[3];
    // Foreign reports, such as a breakpoint-limit report, go to onOther and the loop keeps
    // reading.
    if (onOther) onOther(reply);
  }
  Fail(command, fmt::format("{} replies without an ending status", kMaxReplyReports));
  return std::nullopt;
}

bool CAdapterLink::SendCommand(const Command51& command) {
  Report51 reply{};
  const std::optional<uint8_t> status = Exchange(command, Request51(command.code), reply);
  if (!status) return false;
  // Every Reset exchange that ends sets the flag on 0x81 and clears it on 0x10. This happens
  // before the success check, so ResetError reflects the last reset even when this call returns
  // false.
  if (command.code == command51::kReset.code) resetError_ = *status == kStatusResetFailed;
  if (*status == command.success) return true;
  Fail(command, fmt::format("refused with status 0x{:02X}", *status));
  return false;
}

bool CAdapterLink::SendConnect(const std::string& payloadText) {
  Report51 request = Request51(command51::kConnect.code);
  const auto digits = static_cast<uint32_t>(payloadText.size());
  // Lengths outside 2..120 (empty, one digit, more than 120) are not checked further, and Connect
  // goes out with no payload.
  if (digits >= kMinPayloadDigits && digits <= kMaxPayloadDigits) {
    if (digits % 2 != 0) {
      Fail(command51::kConnect,
           fmt::format("connect payload \"{}\" has an odd length", payloadText));
      return false;
    }
    const auto bytes = HexPairs(payloadText);
    if (!bytes) {
      Fail(command51::kConnect, fmt::format("connect payload \"{}\" is not hex", payloadText));
      return false;
    }
    // 60 bytes at offset 4 fill the report exactly through byte 63.
    std::copy(bytes->begin(), bytes->end(), request.begin() + kPayloadAt);
  }
  Report51 reply{};
  const std::optional<uint8_t> status = Exchange(command51::kConnect, request, reply);
  // A nullopt status fails this comparison and returns false. Exchange has already recorded its
  // failure.
  if (status == kStatusOk) return true;
  if (status) Fail(command51::kConnect, fmt::format("refused with status 0x{:02X}", *status));
  return false;
}

bool CAdapterLink::SendParamCommand(const Command51& command, uint16_t parameter) {
  Report51 request = Request51(command.code);
  // The code address goes big-endian into bytes 4-5.
  PutBigEndian16(&request[kPayloadAt], parameter);
  Report51 reply{};
  // Any ending status counts. The breakpoint rows have failure kNoStatus, so for them that means
  // success. A foreign report's byte 4 becomes the limit.
  return Exchange(command, request, reply,
                  [this](const Report51& other) { breakpointLimit_ = other[kPayloadAt]; })
      .has_value();
}

bool CAdapterLink::QueryStatus(bool& running, uint16_t& pc, RegisterImage51& image) {
  Report51 reply{};
  const std::optional<uint8_t> status =
      Exchange(command51::kQueryStatus, Request51(command51::kQueryStatus.code), reply);
  if (!status) return false;
  // Query status ends on 0x10 (running) or 0x11 (halted); running is true only for 0x10.
  running = *status == kStatusOk;
  pc = BigEndian16(&reply[kStatusPcAt]);
  // Tags the PC as code space: 0x0123 becomes 0xFF000123.
  image.pc = kCodeSpaceTag + pc;
  std::copy_n(&reply[kStatusSpecialAt], image.special.size(), image.special.begin());
  image.dptrLow = reply[kStatusDptrAt];
  image.dptrHigh = reply[kStatusDptrAt + 1];
  std::copy_n(&reply[kStatusExtraAt], image.extra.size(), image.extra.begin());
  std::copy_n(&reply[kStatusRegistersAt], image.registers.size(), image.registers.begin());
  // Chip ID and firmware are refreshed on every query, under infoMutex_, so Info() on another
  // thread sees a whole update.
  std::lock_guard lock(infoMutex_);
  info_.chipId = BigEndian32(&reply[kStatusChipIdAt]);
  info_.firmwareMajor = BigEndian16(&reply[kStatusFirmwareAt]);
  info_.firmwareMinor = reply[kStatusFirmwareAt + 2];
  return true;
}

int CAdapterLink::Transfer(uint16_t address, uint32_t length, const Command51& command,
                           const uint8_t* source, uint8_t* destination, uint32_t* failingAddress) {
  uint32_t done = 0;
  while (done < length) {
    // Length 130 at 0x1000 moves 56 bytes at 0x1000, 56 at 0x1038, then 18 at 0x1070.
    const uint32_t chunk = std::min(kChunkSize, length - done);
    // The address is 16-bit, so a transfer that runs past 0xFFFF wraps to 0x0000.
    const auto chunkAddress = static_cast<uint16_t>(address + done);
    // Set before each exchange, so after a failure it names the failing chunk; after success it
    // holds the last chunk's address.
    if (failingAddress != nullptr) *failingAddress = chunkAddress;
    Report51 request = Request51(command.code);
    // Byte 4 holds the count, bytes 5-6 the address, and data starts at byte 8; 8 + 56 = 64 fills
    // the report.
    request[kPayloadAt] = static_cast<uint8_t>(chunk);
    PutBigEndian16(&request[kPayloadAt + 1], chunkAddress);
    if (source != nullptr) std::copy_n(source + done, chunk, &request[kChunkDataAt]);
    Report51 reply{};
    const std::optional<uint8_t> status = Exchange(command, request, reply);
    // Exchange already recorded why, so this returns without adding more text.
    if (!status) return 1;
    // Only a failure status that ends the loop reaches this line, for example 0x8F on reads.
    if (*status != command.success) {
      Fail(command, fmt::format("refused at 0x{:04X} with status 0x{:02X}", chunkAddress, *status));
      return 1;
    }
    if (destination != nullptr) std::copy_n(&reply[kChunkDataAt], chunk, destination + done);
    done += chunk;
  }
  return 0;
}

int CAdapterLink::ReadBlock(uint16_t address, uint8_t* destination, uint32_t length,
                            const Command51& command, uint32_t* failingAddress) {
  return Transfer(address, length, command, nullptr, destination, failingAddress);
}

int CAdapterLink::WriteBlock(uint16_t address, const uint8_t* source, uint32_t length,
                             const Command51& command, uint32_t* failingAddress) {
  return Transfer(address, length, command, source, nullptr, failingAddress);
}

int CAdapterLink::ProgramBlock(uint16_t address, const uint8_t* source, uint32_t length,
                               uint32_t& failingAddress) {
  // Program flash also ends on 0x80, which is reported as a refusal at the chunk's address.
  return Transfer(address, length, command51::kProgramFlash, source, nullptr, &failingAddress);
}

int CAdapterLink::ReadBackBlock(uint16_t address, uint8_t* destination, uint32_t length,
                                uint32_t& failingAddress) {
  // Same code 0xC700 as kReadCode, but only the success status ends this row's loop.
  return Transfer(address, length, command51::kReadBackCode, nullptr, destination, &failingAddress);
}

bool CAdapterLink::WritePcOnly(uint16_t pc) {
  // The PC goes out big-endian, as the first two bytes of the register block.
  const uint8_t block[kPcOnlyLength] = {static_cast<uint8_t>(pc >> 8), static_cast<uint8_t>(pc)};
  return WriteBlock(kRegisterBlockAddress, block, kPcOnlyLength, command51::kWriteSfr) == 0;
}

// Only bits 0-15 of the tagged PC are sent: 0xFF000123 goes out as 0x01 0x23.
bool CAdapterLink::WriteRegisterBlock(const RegisterImage51& image) {
  uint8_t block[kWholeBlockLength] = {};
  uint8_t* at = block;
  *at++ = static_cast<uint8_t>(image.pc >> 8);
  *at++ = static_cast<uint8_t>(image.pc);
  at = std::copy(image.special.begin(), image.special.end(), at);
  *at++ = image.dptrLow;
  *at++ = image.dptrHigh;
  at = std::copy(image.extra.begin(), image.extra.end(), at);
  // 31 - 16 = 15, so the sixteenth register byte is not sent.
  std::copy_n(image.registers.begin(), kWholeBlockLength - (at - block), at);
  return WriteBlock(kRegisterBlockAddress, block, kWholeBlockLength, command51::kWriteSfr) == 0;
}

// Uses no Exchange: it builds its own info-prefixed request and reads exactly one reply, with no
// retry loop.
bool CAdapterLink::QueryAdapterInfo() {
  static constexpr const char* kName = "Adapter information";
  nvprobe::BusyClaim claim(port_);
  if (!claim.Claimed()) {
    Fail(kName, "busy flag not released by another exchange");
    return false;
  }
  {
    std::lock_guard lock(infoMutex_);
    // Cleared first, so a failed query leaves the customer code empty rather than stale.
    info_.customerCode.clear();
  }
  Report51 request{};
  request[0] = kInfoPrefix0;
  request[1] = kInfoPrefix1;
  PutBigEndian16(&request[2], kAdapterInfoRequest);
  const uint32_t written = port_.ReportOut(request.data(), kReportSize);
  if (written != kReportOutAccepted) {
    Fail(kName, fmt::format("output report not accepted ({} bytes)", written));
    return false;
  }
  Report51 reply{};
  const uint32_t read = port_.ReportIn(reply.data(), kReportSize, kReplyTimeoutMs);
  if (read != kReportSize) {
    Fail(kName, fmt::format("no reply within {} ms (read result {})", kReplyTimeoutMs, read));
    return false;
  }
  // Any other report fails the query, including a foreign report that arrives first.
  if (reply[0] != kInfoPrefix0 || reply[1] != kInfoPrefix1 || reply[2] != kAdapterInfoReplyCode0 ||
      reply[3] != kAdapterInfoReplyCode1) {
    Fail(kName, fmt::format("unexpected reply {:02X} {:02X} {:02X} {:02X}", reply[0], reply[1],
                            reply[2], reply[3]));
    return false;
  }
  std::lock_guard lock(infoMutex_);
  info_.firmwareMajor = BigEndian16(&reply[kInfoFirmwareAt]);
  info_.firmwareMinor = reply[kInfoFirmwareAt + 2];
  info_.chipId = BigEndian32(&reply[kInfoChipIdAt]);
  for (size_t i = 0; i < kInfoCustomerBytes; ++i) {
    // Each byte becomes two lower-case digits; 0x0A gives "0a".
    info_.customerCode += fmt::format("{:02x}", reply[kInfoCustomerAt + i]);
  }
  info_.hardwareVersion = reply[kInfoHardwareAt];
  return true;
}

}  // namespace nvkit::nvprobe51
