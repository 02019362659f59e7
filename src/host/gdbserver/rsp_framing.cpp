/*
 * Turns a raw byte stream into RSP events through a four-state machine, and provides the helpers
 * that build and unpack packet contents. Feed hands each byte to Take, which dispatches on state_.
 * TakeIdle opens a packet or reports acknowledgements and interrupts. TakePayload collects the
 * payload and its running sum. The two checksum states end in Finish, which reports exactly one
 * event and returns to idle. All of this state lives in the decoder, so a packet split across Feed
 * calls is completed by later calls. The free functions keep no state: framing with the modulo-256
 * checksum, '}' escaping and hex conversion.
 */
#include "gdbserver/rsp_framing.h"

#include <fmt/format.h>

namespace nvkit::host::gdb {
namespace {

constexpr char kInterruptByte = 0x03;
constexpr char kEscape = '}';
constexpr char kEscapeXor = 0x20;

// Accepts either letter case. Anything else yields nothing, so callers can reject the whole field.
std::optional<uint8_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

// '*' is escaped as well because the protocol uses it for run-length encoding; the other three are
// the framing and escape characters themselves.
bool NeedsEscape(char c) {
  return c == '#' || c == '$' || c == kEscape || c == '*';
}

}  // namespace

void RspDecoder::Feed(std::string_view bytes, std::vector<RspEvent>& events) {
  for (char byte : bytes) Take(byte, events);
}

void RspDecoder::Take(char byte, std::vector<RspEvent>& events) {
  switch (state_) {
    case State::kIdle:
      TakeIdle(byte, events);
      return;
    case State::kPayload:
      TakePayload(byte);
      return;
    case State::kChecksumHigh:
      checksumHigh_ = byte;
      state_ = State::kChecksumLow;
      return;
    case State::kChecksumLow:
      Finish(byte, events);
      return;
  }
}

// Outside a packet only the start, the acknowledgements and the interrupt mean something; any
// other byte is line noise.
void RspDecoder::TakeIdle(char byte, std::vector<RspEvent>& events) {
  switch (byte) {
    case '$':
      payload_.clear();
      overlong_ = false;
      sum_ = 0;
      state_ = State::kPayload;
      return;
    case '+':
      events.push_back({RspEvent::Kind::kAck, {}});
      return;
    case '-':
      events.push_back({RspEvent::Kind::kNack, {}});
      return;
    case kInterruptByte:
      events.push_back({RspEvent::Kind::kInterrupt, {}});
      return;
    default:
      return;
  }
}

void RspDecoder::TakePayload(char byte) {
  if (byte == '#') {
    state_ = State::kChecksumHigh;
    return;
  }
  if (byte == '$') {
    // A new start inside a packet: the client gave up on the broken one.
    payload_.clear();
    overlong_ = false;
    sum_ = 0;
    return;
  }
  // The sum covers every payload byte, including those dropped past the limit. An overlong packet
  // is reported as kOverlong whatever its checksum, so the sum only decides packets within the
  // limit.
  sum_ = static_cast<uint8_t>(sum_ + static_cast<uint8_t>(byte));
  // payload_ stops growing at limit_ bytes, but the rest of the packet is still consumed up to '#'
  // so that the stream stays in step.
  if (payload_.size() < limit_) {
    payload_.push_back(byte);
  } else {
    overlong_ = true;
  }
}

void RspDecoder::Finish(char low, std::vector<RspEvent>& events) {
  // Returns to idle first, so the byte after the checksum starts fresh whichever event is
  // reported. Example: payload "g" sums to 0x67, so "$g#67" gives kPacket and "$g#68" gives
  // kBadChecksum.
  state_ = State::kIdle;
  const auto high = HexDigit(checksumHigh_);
  const auto lowDigit = HexDigit(low);
  if (overlong_) {
    events.push_back({RspEvent::Kind::kOverlong, {}});
  } else if (!high || !lowDigit || ((*high << 4) | *lowDigit) != sum_) {
    events.push_back({RspEvent::Kind::kBadChecksum, {}});
  } else {
    events.push_back({RspEvent::Kind::kPacket, std::move(payload_)});
  }
  // After the move above, the clear leaves payload_ in a known empty state for the next packet.
  payload_.clear();
  overlong_ = false;
}

uint8_t Checksum(std::string_view payload) {
  uint8_t sum = 0;
  for (char c : payload) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  return sum;
}

std::string FramePacket(std::string_view payload) {
  // Example: "OK" frames as "$OK#9a", because 0x4f + 0x4b = 0x9a.
  return fmt::format("${}#{:02x}", payload, Checksum(payload));
}

std::string EscapeBinary(std::string_view data) {
  std::string escaped;
  escaped.reserve(data.size());
  for (char c : data) {
    if (NeedsEscape(c)) {
      escaped.push_back(kEscape);
      // Example: '}' (0x7d) becomes "}]", since 0x7d ^ 0x20 = 0x5d.
      escaped.push_back(static_cast<char>(c ^ kEscapeXor));
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

std::optional<std::string> UnescapeBinary(std::string_view data) {
  std::string plain;
  plain.reserve(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] != kEscape) {
      plain.push_back(data[i]);
      continue;
    }
    // A '}' as the last byte has no partner, so the whole data is rejected rather than cut short.
    if (++i == data.size()) return std::nullopt;
    plain.push_back(static_cast<char>(data[i] ^ kEscapeXor));
  }
  return plain;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

std::optional<std::string> FromHex(std::string_view text) {
  // An odd length would leave half a byte, so it is refused before any decoding.
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto high = HexDigit(text[i]);
    const auto low = HexDigit(text[i + 1]);
    if (!high || !low) return std::nullopt;
    bytes.push_back(static_cast<char>((*high << 4) | *low));
  }
  return bytes;
}

std::optional<uint32_t> ParseHex32(std::string_view text) {
  while (text.size() > 8 && text.front() == '0') text.remove_prefix(1);
  if (text.empty() || text.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    const auto digit = HexDigit(c);
    if (!digit) return std::nullopt;
    // With at most eight digits, the shift never pushes significant bits out of the 32.
    value = (value << 4) | *digit;
  }
  return value;
}

}  // namespace nvkit::host::gdb
