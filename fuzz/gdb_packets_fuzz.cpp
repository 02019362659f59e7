// GDB's remote protocol as the server reads it: any byte stream, split anywhere, through the
// packet decoder, then every packet through each argument parser. Escaping and hex coding must
// give back what they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gdbserver/rsp_framing.h"
#include "gdbserver/rsp_request.h"

namespace {

using namespace nvkit::host::gdb;

void ParseAll(std::string_view payload) {
  ParseAddressLength(payload);
  ParseHexWrite(payload);
  ParseBinaryWrite(payload);
  ParseFlashWrite(payload);
  ParsePointRequest(payload);
  ParseXferRead(payload);
  ParseRegisterWrite(payload);
  ParseRegisterHex(payload);
  ParseHex32(payload);
  if (const auto raw = UnescapeBinary(payload); raw && UnescapeBinary(EscapeBinary(*raw)) != raw)
    std::abort();
  if (FromHex(ToHex(payload)) != std::string(payload)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = data[0] % (stream.size() + 1);
  RspDecoder decoder(1024);
  std::vector<RspEvent> events;
  decoder.Feed(stream.substr(0, split), events);
  decoder.Feed(stream.substr(split), events);
  for (const RspEvent& event : events) {
    if (event.kind == RspEvent::Kind::kPacket && !event.payload.empty()) {
      ParseAll(std::string_view(event.payload).substr(1));
    }
  }
  return 0;
}
