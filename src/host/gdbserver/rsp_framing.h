// The framing of GDB's remote serial protocol: "$payload#cs" packets, the '+'/'-' acknowledgements
// and the 0x03 interrupt byte, decoded from a byte stream that may hold anything. Pure: bytes in,
// events out; the decoder never grows beyond its packet limit, so hostile input costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nvkit::host::gdb {

struct RspEvent {
  enum class Kind {
    kPacket,       // a whole packet with a good checksum; `payload` holds it (still escaped)
    kInterrupt,    // 0x03 outside a packet: the client asks a running target to stop
    kAck,          // '+'
    kNack,         // '-': resend the last packet
    kBadChecksum,  // a whole packet whose checksum did not match or was no hex number
    kOverlong,     // a packet longer than the limit, dropped up to its end
  };
  Kind kind;
  std::string payload;

  bool operator==(const RspEvent&) const = default;
};

class RspDecoder {
 public:
  // Payloads longer than `limit` bytes are reported as kOverlong.
  explicit RspDecoder(std::size_t limit) : limit_(limit) {}

  // Decodes `bytes` (continuing a packet split across calls) and appends the events.
  void Feed(std::string_view bytes, std::vector<RspEvent>& events);

 private:
  enum class State { kIdle, kPayload, kChecksumHigh, kChecksumLow };
  void Take(char byte, std::vector<RspEvent>& events);
  void TakeIdle(char byte, std::vector<RspEvent>& events);
  void TakePayload(char byte);
  void Finish(char low, std::vector<RspEvent>& events);

  std::size_t limit_;
  State state_ = State::kIdle;
  std::string payload_;
  bool overlong_ = false;
  uint8_t sum_ = 0;
  char checksumHigh_ = 0;
};

// The modulo-256 sum of the bytes.
uint8_t Checksum(std::string_view payload);
// "$payload#cs"; the payload must already be escaped where it carries binary data.
std::string FramePacket(std::string_view payload);

// Binary data as packets carry it: '#', '$', '}' and '*' become '}' and the byte XOR 0x20.
std::string EscapeBinary(std::string_view data);
// The reverse; nothing when the data ends inside an escape.
std::optional<std::string> UnescapeBinary(std::string_view data);

// Two lower-case hex digits per byte.
std::string ToHex(std::string_view bytes);
// Nothing when the text has an odd length or a character that is no hex digit.
std::optional<std::string> FromHex(std::string_view text);
// A hex number that fits 32 bits (leading zeros allowed); nothing otherwise.
std::optional<uint32_t> ParseHex32(std::string_view text);

}  // namespace nvkit::host::gdb
