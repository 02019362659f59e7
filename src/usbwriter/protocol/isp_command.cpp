/*
 * Talks to a chip in ISP mode by feature reports over a FeatureChannel. A short request holds a
 * command code, two header bytes, a sub-code and a little-endian 32-bit parameter. A reply must
 * echo the first four bytes and then carries a four-byte status pattern, acknowledge or busy.
 * First-generation chips are read directly after a wait; other generations use offset codes and
 * fetch their reply by polling with a check-data request. The methods ending in 64 build their
 * requests in the members request_ and reply_ with SetLongHeader, then send, wait and read back
 * through ReadReply64.
 */
#include "usbwriter/protocol/isp_command.h"

#include <algorithm>

#include "platform/timing.h"
#include "usbwriter/chips/chip_tables.h"

namespace nvkit::usbwriter::protocol {

namespace {

// These header bytes follow the command code in every request, short or long, and come back in the
// echo.
constexpr uint8_t kHeader1 = 0xAA;
constexpr uint8_t kHeader2 = 0x55;
// The echo is the request's code, both header bytes and sub-code; the status pattern fills the
// next four bytes.
constexpr std::size_t kEchoBytes = 4;
constexpr std::array<uint8_t, 4> kAcknowledge = {0xFA, 0xFA, 0xFA, 0xFA};
constexpr std::array<uint8_t, 4> kBusy = {0xF0, 0xF0, 0xF0, 0xF0};

constexpr uint8_t kGetFirmwareVersion = 0x01;
constexpr uint8_t kCompareIspPassword = 0x02;
constexpr uint8_t kSetEncryption = 0x03;
constexpr uint8_t kEnableErase = 0x04;
constexpr uint8_t kEnableProgram = 0x05;
constexpr uint8_t kGetCheckSum = 0x06;
constexpr uint8_t kReturnUserMode = 0x07;
constexpr uint8_t kSetCodeOption = 0x08;
constexpr uint8_t kGetCodeOption = 0x09;
constexpr uint8_t kEnterIspMode = 0x20;
// Each first-generation code plus this offset gives the other generation's code; GetCheckSum 0x06,
// for example, becomes 0x26.
constexpr uint8_t kSecondGeneration = 0x20;
constexpr uint8_t kEnableCheckData = 0x2A;
constexpr uint32_t kLongFormWaitMs = 10;
constexpr uint32_t kPollWaitMs = 10;
constexpr uint32_t kBootModeWaitMs = 10;
// The option area is one small flash page: its erase or write is done well within this.
constexpr uint32_t kOptionBusyBoundMs = 500;

// Waits before the reply, by generation.
struct Waits {
  uint32_t first;
  uint32_t second;
  // first applies only to Generation::kFirst; every other generation takes second.
  uint32_t Of(Generation generation) const {
    return generation == Generation::kFirst ? first : second;
  }
};
constexpr Waits kReplyWait{5, 5};
// Checksums need the longest waits: 150 ms before reading on the first generation, 80 ms before
// polling on the other.
constexpr Waits kCheckSumWait{150, 80};
// A zero wait means the reply is read straight after the send.
constexpr Waits kFirstOptionWait{0, 5};
constexpr Waits kSecondSetOptionWait{50, 50};
constexpr Waits kSecondGetOptionWait{0, 5};

uint8_t CodeOf(Generation generation, uint8_t firstGenerationCode) {
  return generation == Generation::kFirst
             ? firstGenerationCode
             : static_cast<uint8_t>(firstGenerationCode + kSecondGeneration);
}

// Stores the value little-endian: 0x12345678 becomes 78 56 34 12. The span needs four bytes.
void PutU32(std::span<uint8_t> at, uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t U32At(std::span<const uint8_t> at) {
  // The top byte is widened before its shift so that values of 0x80 and above do not shift into
  // the sign bit of int.
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

bool StatusIs(std::span<const uint8_t> reply, const std::array<uint8_t, 4>& pattern) {
  // Reads bytes 4 to 7 of the reply, so the reply must hold at least eight bytes.
  return std::equal(pattern.begin(), pattern.end(), reply.begin() + kEchoBytes);
}

bool EchoesRequest(std::span<const uint8_t> reply, std::span<const uint8_t> request) {
  return std::equal(request.begin(), request.begin() + kEchoBytes, reply.begin());
}

// Polls a wait of `ms` takes, never fewer than the protocol's own 50.
int PollsFor(uint32_t ms) {
  // With 10 ms polls, a 2000 ms bound gives 200 polls; 100 ms would give 10, so kPollLimit is used
  // instead.
  return std::max<int>(kPollLimit, static_cast<int>(ms / kPollWaitMs));
}

}  // namespace

// productId_ keeps its default until SetIds replaces both ids.
ISP_Command::ISP_Command(transport::FeatureChannel& channel)
    : channel_(channel), vendorId_(chips::kMakerVendorId) {}

ISP_Command::~ISP_Command() = default;

void ISP_Command::Wait(uint32_t ms) const {
  // When a delay_ callable is set, every wait in this class goes through it rather than
  // platform::Delay.
  if (delay_) {
    delay_(ms);
  } else {
    platform::Delay(ms);
  }
}

void ISP_Command::SetIds(uint16_t vendorId, uint16_t productId) {
  vendorId_ = vendorId;
  productId_ = productId;
}

// Sends a fixed request whose last byte differs for chip type 6, and reads no reply. A failed send
// is logged when a log is given and is shown in an error box; a good send waits 10 ms before
// returning true.
bool ISP_Command::ReturnBootMode(int chipType, const AddLog& log, platform::MessageBoxSink& boxes) {
  constexpr uint8_t kType6LastByte = 0x81;
  ShortReport request = {0xAA, 0x55, 0xA5, 0x5A, 0xFF, 0x00, 0x33, 0xCC};
  if (chipType == 6) request.back() = kType6LastByte;
  if (!SendData(request)) {
    if (log) log("Failed to return Kernel Mode!!");
    boxes.Show("Return Boot Mode Failed!!", "Error", platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  Wait(kBootModeWaitMs);
  return true;
}

namespace {

// The same builder makes the outgoing request and the echo that replies are compared with.
ShortReport BuildRequest(uint8_t code, uint8_t sub, uint32_t parameter) {
  ShortReport request{code, kHeader1, kHeader2, sub, 0, 0, 0, 0};
  PutU32(std::span(request).subspan(4), parameter);
  return request;
}

}  // namespace

// A busy status comes back as RETURN_BUSY and any other status as RETURN_OK; callers that need an
// acknowledge check for it themselves.
int ISP_Command::ReadEcho(const ShortCommand& command, ShortReport& reply) {
  if (!channel_.Get_Feature(reply)) return RETURN_IN_FAILED;
  if (!EchoesRequest(reply, BuildRequest(command.code, command.sub, command.parameter)))
    return RETURN_HEADER_FAILED;
  return StatusIs(reply, kBusy) ? RETURN_BUSY : RETURN_OK;
}

int ISP_Command::SendOnly(const ShortCommand& command) {
  return SendData(BuildRequest(command.code, command.sub, command.parameter)) ? RETURN_OK
                                                                              : RETURN_OUT_FAILED;
}

int ISP_Command::Exchange(const ShortCommand& command, uint32_t waitMs, ShortReport& reply) {
  if (SendOnly(command) != RETURN_OK) return RETURN_OUT_FAILED;
  Wait(waitMs);
  return ReadEcho(command, reply);
}

// The reply is the final report read by EnableCheckData's polling, and it must echo the original
// command rather than the check-data request.
int ISP_Command::ExchangePolled(const ShortCommand& command, uint32_t waitMs, ShortReport& reply) {
  if (SendOnly(command) != RETURN_OK) return RETURN_OUT_FAILED;
  Wait(waitMs);
  const int polled = EnableCheckData(reply);
  if (polled != RETURN_OK) return polled;
  if (!EchoesRequest(reply, BuildRequest(command.code, command.sub, command.parameter)))
    return RETURN_HEADER_FAILED;
  return RETURN_OK;
}

int ISP_Command::Exchange(Generation generation, const ShortCommand& command, uint32_t waitMs,
                          ShortReport& reply) {
  // Only Generation::kFirst reads directly; every other generation goes through polling.
  return generation == Generation::kFirst ? Exchange(command, waitMs, reply)
                                          : ExchangePolled(command, waitMs, reply);
}

int ISP_Command::Acknowledged(Generation generation, const ShortCommand& command, uint32_t waitMs) {
  ShortReport reply{};
  const int status = Exchange(generation, command, waitMs, reply);
  if (status != RETURN_OK) return status;
  // A reply that echoes correctly but carries neither acknowledge nor busy gives
  // RETURN_ACK_FAILED.
  return StatusIs(reply, kAcknowledge) ? RETURN_OK : RETURN_ACK_FAILED;
}

int ISP_Command::GetFirmwareVersion(Generation generation, uint32_t& version) {
  ShortReport reply{};
  const ShortCommand command{CodeOf(generation, kGetFirmwareVersion), 0, 0};
  const int status = Exchange(generation, command, kReplyWait.Of(generation), reply);
  // No acknowledge check is made here: bytes 4 to 7 of the reply are the version itself.
  if (status == RETURN_OK) version = U32At(std::span(reply).subspan(4));
  return status;
}

int ISP_Command::CompareISPPassword(Generation generation, const std::array<uint8_t, 4>& password) {
  // The four bytes go out in their given order: {1, 2, 3, 4} packs to 0x04030201, which PutU32
  // writes back as 1, 2, 3, 4.
  const ShortCommand command{CodeOf(generation, kCompareIspPassword), 0, U32At(password)};
  return Acknowledged(generation, command, kReplyWait.Of(generation));
}

int ISP_Command::SetEncryptionAlgorithm(Generation generation, uint8_t algorithm) {
  const ShortCommand command{CodeOf(generation, kSetEncryption), 0, algorithm};
  return Acknowledged(generation, command, kReplyWait.Of(generation));
}

int ISP_Command::EnableErase(Generation generation, uint16_t start, uint8_t count) {
  // Start fills the low 16 bits and count bits 16 to 23, so start 0x0100 with count 4 gives
  // 0x00040100. Nothing is read here; GetEraseResult collects the outcome.
  return SendOnly({CodeOf(generation, kEnableErase), 0, start | uint32_t{count} << 16});
}

// On the first generation, the echo is reread every 10 ms while it reads busy. With busyBoundMs 30
// that is at most four reads and three waits. The other generation polls through EnableCheckData
// with PollsFor(busyBoundMs) tries.
int ISP_Command::GetEraseResult(Generation generation, uint32_t busyBoundMs) {
  const ShortCommand command{CodeOf(generation, kEnableErase), 0, 0};
  ShortReport reply{};
  int status = RETURN_OK;
  if (generation == Generation::kFirst) {
    status = ReadEcho(command, reply);
    for (uint32_t waited = 0; status == RETURN_BUSY && waited < busyBoundMs;
         waited += kPollWaitMs) {
      Wait(kPollWaitMs);
      status = ReadEcho(command, reply);
    }
  } else {
    status = EnableCheckData(reply, PollsFor(busyBoundMs));
    // Only the first four bytes are compared, so the start and count sent by EnableErase do not
    // affect the match.
    if (status == RETURN_OK && !EchoesRequest(reply, BuildRequest(command.code, 0, 0)))
      status = RETURN_HEADER_FAILED;
  }
  if (status != RETURN_OK) return status;
  return StatusIs(reply, kAcknowledge) ? RETURN_OK : RETURN_ACK_FAILED;
}

int ISP_Command::EnableProgram(Generation generation, uint16_t start, uint16_t count) {
  // Count uses the full upper 16 bits here: start 0x0010 with count 0x0200 gives 0x02000010.
  const ShortCommand command{CodeOf(generation, kEnableProgram), 0, start | uint32_t{count} << 16};
  return Acknowledged(generation, command, kReplyWait.Of(generation));
}

int ISP_Command::GetCheckSum(Generation generation, uint8_t area, uint16_t address, uint16_t& sum) {
  // Only the first generation sends the area as sub-code; the other always sends 0.
  const uint8_t sub = generation == Generation::kFirst ? area : 0;
  const ShortCommand command{CodeOf(generation, kGetCheckSum), sub, address};
  ShortReport reply{};
  const int status = Exchange(generation, command, kCheckSumWait.Of(generation), reply);
  if (status != RETURN_OK) return status;
  // Only the first two status bytes must be 0xFA; bytes 6 and 7 hold the sum low byte first, so
  // 0x34, 0x12 gives 0x1234.
  if (reply[4] != 0xFA || reply[5] != 0xFA) return RETURN_ACK_FAILED;
  sum = static_cast<uint16_t>(reply[6] + 256 * reply[7]);
  return RETURN_OK;
}

int ISP_Command::ReturnUserMode(Generation generation) {
  // No reply is read; only the result of the send is returned.
  return SendOnly({CodeOf(generation, kReturnUserMode), 0, 0});
}

int ISP_Command::SetCodeOption(Generation generation, uint32_t word0, uint32_t word1) {
  const uint8_t code = CodeOf(generation, kSetCodeOption);
  // Word 0 goes with sub-code 0 and word 1 with sub-code 1. If word 0 is not acknowledged, word 1
  // is never sent.
  const int first = Acknowledged(generation, {code, 0, word0}, kFirstOptionWait.Of(generation));
  if (first != RETURN_OK) return first;
  return Acknowledged(generation, {code, 1, word1}, kSecondSetOptionWait.Of(generation));
}

int ISP_Command::GetCodeOption(Generation generation, std::array<uint32_t, 2>& words) {
  const uint8_t code = CodeOf(generation, kGetCodeOption);
  for (uint8_t sub = 0; sub < words.size(); ++sub) {
    ShortReport reply{};
    const uint32_t wait =
        sub == 0 ? kFirstOptionWait.Of(generation) : kSecondGetOptionWait.Of(generation);
    // No acknowledge is checked: the reply's bytes 4 to 7 are the option word, stored at the index
    // of its sub-code.
    const int status = Exchange(generation, {code, sub, 0}, wait, reply);
    if (status != RETURN_OK) return status;
    words[sub] = U32At(std::span(reply).subspan(4));
  }
  return RETURN_OK;
}

int ISP_Command::GetCodeOption(std::array<uint32_t, 4>& words) {
  for (uint8_t sub = 0; sub < words.size(); ++sub) {
    ShortReport reply{};
    // Uses first-generation codes with no wait before each read, and fetches four words instead of
    // two.
    const int status = Exchange({kGetCodeOption, sub, 0}, 0, reply);
    if (status != RETURN_OK) return status;
    words[sub] = U32At(std::span(reply).subspan(4));
  }
  return RETURN_OK;
}

// The one command that retries: a first reply without the echo gets the request once more.
int ISP_Command::EnterISPMode() {
  const ShortCommand command{kEnterIspMode, 0, 0};
  ShortReport reply{};
  // Always polled, with the second-generation reply wait. Only a header mismatch earns the single
  // retry; every other failure is returned at once.
  int status = ExchangePolled(command, kReplyWait.second, reply);
  if (status != RETURN_HEADER_FAILED) return status;
  return ExchangePolled(command, kReplyWait.second, reply);
}

// Sends the check-data request, waits 10 ms, reads, and rereads every 10 ms while the status is
// busy. pollCounter_ counts the busy replies: with pollLimit 3 there are at most three reads
// before RETURN_BUSY.
int ISP_Command::EnableCheckData(ShortReport& reply, int pollLimit) {
  if (SendOnly({kEnableCheckData, 0, 0}) != RETURN_OK) return RETURN_OUT_FAILED;
  pollCounter_ = 0;
  Wait(kPollWaitMs);
  if (!channel_.Get_Feature(reply)) return RETURN_IN_FAILED;
  while (StatusIs(reply, kBusy)) {
    if (++pollCounter_ >= pollLimit) return RETURN_BUSY;
    Wait(kPollWaitMs);
    if (!channel_.Get_Feature(reply)) return RETURN_IN_FAILED;
  }
  return RETURN_OK;
}

// Every read must echo request_. With busyBoundMs 0, a busy first reply returns RETURN_BUSY at
// once; with 500 there are up to 51 reads.
int ISP_Command::ReadReply64(uint32_t busyBoundMs) {
  for (uint32_t waited = 0;; waited += kPollWaitMs) {
    if (!ReadData(reply_)) return RETURN_IN_FAILED;
    if (!EchoesRequest(reply_, request_)) return RETURN_HEADER_FAILED;
    if (!StatusIs(reply_, kBusy)) break;
    if (waited >= busyBoundMs) return RETURN_BUSY;
    Wait(kPollWaitMs);
  }
  return StatusIs(reply_, kAcknowledge) ? RETURN_OK : RETURN_ACK_FAILED;
}

int ISP_Command::ReadSum64(uint32_t busyBoundMs, uint16_t& sum) {
  // The sum follows the four-byte status, low byte first.
  constexpr std::size_t kSumAt = 8;
  const int status = ReadReply64(busyBoundMs);
  if (status == RETURN_OK) sum = static_cast<uint16_t>(reply_[kSumAt] | reply_[kSumAt + 1] << 8);
  return status;
}

// Sets only bytes 0 to 3; every other byte of request_ keeps what the previous long command left,
// so each caller writes the bytes it relies on.
void ISP_Command::SetLongHeader(uint8_t code) {
  request_[0] = code;
  request_[1] = kHeader1;
  request_[2] = kHeader2;
  request_[3] = 0;
}

int ISP_Command::SendLong() {
  return SendData(request_) ? RETURN_OK : RETURN_OUT_FAILED;
}

// Reads once with no busy retry. The two words come from bytes 8 to 11 and 12 to 15.
int ISP_Command::GetFirmwareVersion64(uint32_t& wordA, uint32_t& wordB) {
  SetLongHeader(kGetFirmwareVersion);
  if (SendLong() != RETURN_OK) return RETURN_OUT_FAILED;
  Wait(kLongFormWaitMs);
  if (!ReadData(reply_)) return RETURN_IN_FAILED;
  if (!EchoesRequest(reply_, request_)) return RETURN_HEADER_FAILED;
  if (StatusIs(reply_, kBusy)) return RETURN_BUSY;
  wordA = U32At(std::span(reply_).subspan(8));
  wordB = U32At(std::span(reply_).subspan(12));
  return RETURN_OK;
}

int ISP_Command::EraseOptionArea64() {
  // Sent under the compare-password code with bytes 6 to 9 cleared. There are two waits before the
  // send and one after, then busy polling for up to kOptionBusyBoundMs.
  SetLongHeader(kCompareIspPassword);
  std::fill_n(request_.begin() + 6, 4, 0);
  Wait(kLongFormWaitMs);
  Wait(kLongFormWaitMs);
  if (SendLong() != RETURN_OK) return RETURN_OUT_FAILED;
  Wait(kLongFormWaitMs);
  return ReadReply64(kOptionBusyBoundMs);
}

int ISP_Command::WriteOptionWord64(const std::array<uint8_t, 4>& options) {
  // Sent under the set-encryption code. The option bytes fill 4 to 7 and bytes 8 to 12 are
  // cleared.
  SetLongHeader(kSetEncryption);
  std::copy(options.begin(), options.end(), request_.begin() + 4);
  std::fill_n(request_.begin() + 8, 5, 0);
  Wait(kLongFormWaitMs);
  Wait(kLongFormWaitMs);
  if (SendLong() != RETURN_OK) return RETURN_OUT_FAILED;
  Wait(kLongFormWaitMs);
  return ReadReply64(kOptionBusyBoundMs);
}

// Start goes into bytes 4 and 5 little-endian and count into byte 8. The wait comes before the
// send, and no reply is read.
int ISP_Command::EnableErase64(uint16_t start, uint8_t count) {
  SetLongHeader(kEnableErase);
  request_[4] = static_cast<uint8_t>(start);
  request_[5] = static_cast<uint8_t>(start >> 8);
  request_[6] = 0;
  request_[7] = 0;
  request_[8] = count;
  request_[9] = 0;
  Wait(kLongFormWaitMs);
  return SendLong();
}

// Start fills bytes 4 to 7 and count bytes 8 and 9. A bound of 0 makes any busy reply fail at
// once.
int ISP_Command::EnableProgram64(uint32_t start, uint16_t count) {
  SetLongHeader(kEnableProgram);
  PutU32(std::span(request_).subspan(4), start);
  request_[8] = static_cast<uint8_t>(count);
  request_[9] = static_cast<uint8_t>(count >> 8);
  if (SendLong() != RETURN_OK) return RETURN_OUT_FAILED;
  Wait(kLongFormWaitMs);
  return ReadReply64(0);
}

// Every report sent by this class passes through here, as every report read passes through
// ReadData or Get_Feature directly.
bool ISP_Command::SendData(std::span<const uint8_t> block) {
  return channel_.Set_Feature(block);
}

bool ISP_Command::ReadData(std::span<uint8_t> buffer) {
  return channel_.Get_Feature(buffer);
}

}  // namespace nvkit::usbwriter::protocol
