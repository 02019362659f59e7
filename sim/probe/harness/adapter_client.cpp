/*
 * Implements the host side of the adapter protocol over a platform HID device. Each request is a
 * 65-byte output report: report ID 0, then the 64-byte payload. Each reply is gathered from
 * 65-byte input reports, 64 payload bytes each. Send and SendRaw count reports out and Receive
 * counts reports in, while Exchange and StatusByte pair one send with one 64-byte reply. Block
 * transfers pick three-step or combined framing per call, and ReadWord and WriteWord always use
 * combined framing.
 */
#include "sim/probe/harness/adapter_client.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/probe/command_codes.h"
#include "sim/probe/wire.h"

namespace nvkit::sim::harness {

namespace {

using probe::kMemoryRead;
using probe::kMemoryWrite;
using probe::kReadRegValue;
using probe::kRunCommand;
using probe::kStatusQuery;
using probe::kTransCombined;
using probe::kTransData;
using probe::kTransEnd;
using probe::kTransStartAddr;
using probe::kWriteRegValue;

using probe::GetU32;
using probe::PutU16;
using probe::PutU32;

// Phase byte then a 32-bit address: the start phase and the combined header share it.
std::array<uint8_t, 5> PhaseAndAddress(uint8_t phase, uint32_t address) {
  // The phase goes to fields[0] and the address to fields 1-4, which become payload bytes 2 and
  // 3-6 once Send puts the fields after the code.
  std::array<uint8_t, 5> fields{phase};
  PutU32(fields, 1, address);
  return fields;
}

}  // namespace

bool AdapterClient::SendRaw(const Payload& payload) {
  // Byte 0 stays 0 as the report ID, and the payload fills bytes 1-64.
  std::array<uint8_t, 65> report{};
  std::copy(payload.begin(), payload.end(), report.begin() + 1);
  // A short or failed write is a failure and is not counted as sent.
  if (device_->Write(report) != report.size()) return false;
  ++reportsSent_;
  return true;
}

bool AdapterClient::Send(uint16_t code, std::span<const uint8_t> fields) {
  Payload payload{};
  PutU16(payload, 0, code);
  // Fields beyond 62 bytes are cut off, and the unused rest of the payload stays zero.
  std::copy_n(fields.begin(), std::min(fields.size(), payload.size() - 2), payload.begin() + 2);
  return SendRaw(payload);
}

std::optional<std::vector<uint8_t>> AdapterClient::Receive(size_t count, uint32_t timeoutMs) {
  std::vector<uint8_t> collected;
  while (collected.size() < count) {
    std::array<uint8_t, 65> report{};
    const platform::hid::ReadResult result = device_->Read(report, timeoutMs);
    // A time-out, an error or a short report abandons the whole reply, even when some reports were
    // already collected.
    if (result.status != platform::hid::ReadStatus::Ok || result.length != report.size())
      return std::nullopt;
    ++reportsReceived_;
    collected.insert(collected.end(), report.begin() + 1, report.end());
  }
  // Reports add 64 bytes at a time, so the surplus is trimmed: a count of 901 takes 15 reports
  // (960 bytes) and keeps 901.
  collected.resize(count);
  return collected;
}

std::optional<uint8_t> AdapterClient::StatusByte(uint16_t code, std::span<const uint8_t> fields) {
  if (!Send(code, fields)) return std::nullopt;
  auto reply = Receive(64);
  if (!reply) return std::nullopt;
  return (*reply)[0];
}

bool AdapterClient::Exchange(uint16_t code, std::span<const uint8_t> fields) {
  // A missing reply compares unequal to 1, so it is false like any other status.
  return StatusByte(code, fields) == 1;
}

bool AdapterClient::ReadMemory(BlockMode mode, uint32_t address, std::span<uint8_t> out) {
  return mode == BlockMode::kCombined ? ReadCombined(address, out) : ReadThreeStep(address, out);
}

bool AdapterClient::WriteMemory(BlockMode mode, uint32_t address, std::span<const uint8_t> data) {
  return mode == BlockMode::kCombined ? WriteCombined(address, data)
                                      : WriteThreeStep(address, data);
}

// Start, one data report per 64 bytes (word count rounded up), end.
bool AdapterClient::ReadThreeStep(uint32_t address, std::span<uint8_t> out) {
  if (!Exchange(kMemoryRead, PhaseAndAddress(kTransStartAddr, address))) return false;
  // An empty `out` sends only the start and end phases. A 10-byte last chunk asks for 3 words (12
  // bytes) and copies 10.
  for (size_t done = 0; done < out.size(); done += 64) {
    const size_t chunk = std::min<size_t>(64, out.size() - done);
    const std::array<uint8_t, 2> fields{kTransData, static_cast<uint8_t>((chunk + 3) / 4)};
    if (!Send(kMemoryRead, fields)) return false;
    auto reply = Receive(64);
    if (!reply) return false;
    std::copy_n(reply->begin(), chunk, out.begin() + static_cast<std::ptrdiff_t>(done));
  }
  return Exchange(kMemoryRead, std::array<uint8_t, 1>{kTransEnd});
}

// One phase-3 report per 900 bytes; its reply is the data and a status byte.
bool AdapterClient::ReadCombined(uint32_t address, std::span<uint8_t> out) {
  // A 900-byte chunk is 225 words, which still fits the one-byte word count.
  for (size_t done = 0; done < out.size(); done += 900) {
    const size_t chunk = std::min<size_t>(900, out.size() - done);
    std::array<uint8_t, 7> fields{};
    // Each chunk carries its own address, advanced by the bytes already read.
    std::copy_n(PhaseAndAddress(kTransCombined, address + static_cast<uint32_t>(done)).begin(), 5,
                fields.begin());
    fields[5] = static_cast<uint8_t>((chunk + 3) / 4);
    // The pad is the unused bytes of the last word: a 10-byte chunk asks for 3 words with pad 2,
    // and a multiple of 4 gives pad 0.
    fields[6] = static_cast<uint8_t>(chunk % 4 ? 4 - chunk % 4 : 0);
    if (!Send(kMemoryRead, fields)) return false;
    // The reply is `chunk` data bytes followed by the status byte at index `chunk`, spread over as
    // many reports as needed.
    auto reply = Receive(chunk + 1);
    if (!reply || (*reply)[chunk] != 1) return false;
    std::copy_n(reply->begin(), chunk, out.begin() + static_cast<std::ptrdiff_t>(done));
  }
  return true;
}

// Start, one data report per 60 bytes with its own reply, end.
bool AdapterClient::WriteThreeStep(uint32_t address, std::span<const uint8_t> data) {
  if (!Exchange(kMemoryWrite, PhaseAndAddress(kTransStartAddr, address))) return false;
  for (size_t done = 0; done < data.size(); done += 60) {
    const size_t chunk = std::min<size_t>(60, data.size() - done);
    // The word count, chunk/4, lands in payload byte 3 and the data starts at payload byte 4; 60
    // bytes (15 words) is the most that fits after the header.
    std::array<uint8_t, 62> fields{kTransData, static_cast<uint8_t>(chunk / 4)};
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), chunk, fields.begin() + 2);
    if (!Exchange(kMemoryWrite, fields)) return false;
  }
  return Exchange(kMemoryWrite, std::array<uint8_t, 1>{kTransEnd});
}

// A header with up to 56 bytes, 64-byte continuation reports back to back, one reply.
bool AdapterClient::WriteCombined(uint32_t address, std::span<const uint8_t> data) {
  // The header is built by hand rather than through Send because the data begins at payload byte
  // 8, after the code, phase, address and word count.
  Payload header{};
  PutU16(header, 0, kMemoryWrite);
  header[2] = kTransCombined;
  PutU32(header, 3, address);
  header[7] = static_cast<uint8_t>((data.size() + 3) / 4);  // low 8 bits; 1,024 bytes give 0
  const size_t first = std::min<size_t>(56, data.size());
  std::copy_n(data.begin(), first, header.begin() + 8);
  if (!SendRaw(header)) return false;
  // Continuations are raw 64-byte payloads with no code. 1,024 bytes take the header's 56 and 16
  // continuations, the last carrying 8.
  for (size_t done = first; done < data.size(); done += 64) {
    Payload continuation{};
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done),
                std::min<size_t>(64, data.size() - done), continuation.begin());
    if (!SendRaw(continuation)) return false;
  }
  // Only one status reply comes, after the last continuation.
  auto reply = Receive(64);
  return reply && (*reply)[0] == 1;
}

std::optional<std::vector<uint32_t>> AdapterClient::ReadRegisters(uint8_t first, uint8_t count) {
  if (!Send(kReadRegValue, std::array<uint8_t, 2>{first, count})) return std::nullopt;
  auto reply = Receive(64);
  if (!reply) return std::nullopt;
  std::vector<uint32_t> values;
  // Register i is read from reply bytes 4i to 4i+3.
  for (uint8_t i = 0; i < count; ++i) values.push_back(GetU32(*reply, size_t{i} * 4));
  return values;
}

bool AdapterClient::WriteRegisters(uint8_t first, std::span<const uint32_t> values) {
  std::array<uint8_t, 62> fields{first, static_cast<uint8_t>(values.size())};
  // At most 15 values fit the 60 field bytes after the first-register and count bytes.
  for (size_t i = 0; i < values.size() && i < 15; ++i) PutU32(fields, 2 + i * 4, values[i]);
  return Exchange(kWriteRegValue, fields);
}

std::optional<uint32_t> AdapterClient::RunCommand(const CallRegisters& call) {
  std::array<uint8_t, 36> fields{};
  const uint32_t values[] = {call.r0, call.r1, call.r2, call.r3,  call.r9,
                             call.sp, call.lr, call.pc, call.xpsr};
  // The nine words go out in this order, 4 bytes each, from payload byte 2.
  for (size_t i = 0; i < std::size(values); ++i) PutU32(fields, i * 4, values[i]);
  if (!Send(kRunCommand, fields)) return std::nullopt;
  auto reply = Receive(64);
  if (!reply) return std::nullopt;
  return GetU32(*reply, 0);
}

std::optional<uint32_t> AdapterClient::ReadWord(uint32_t address) {
  std::array<uint8_t, 4> bytes{};
  // This always uses the combined read, whatever framing the firmware's major version calls for.
  if (!ReadMemory(BlockMode::kCombined, address, bytes)) return std::nullopt;
  return GetU32(bytes, 0);
}

bool AdapterClient::WriteWord(uint32_t address, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  PutU32(bytes, 0, value);
  return WriteMemory(BlockMode::kCombined, address, bytes);
}

bool AdapterClient::NoStrayReply(uint32_t waitMs) {
  std::array<uint8_t, 65> report{};
  // There is one read only: a report, an error or a disconnect gives false, and only a time-out
  // gives true.
  return device_->Read(report, waitMs).status == platform::hid::ReadStatus::TimedOut;
}

bool AdapterClient::WaitHalted(uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    auto running = StatusByte(kStatusQuery);
    if (!running) return false;
    // Status 1 means still running, and any other status byte is taken as halted.
    if (*running != 1) return true;
    // The deadline is checked before each query, so a slow reply can carry the wait past
    // `timeoutMs`.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace nvkit::sim::harness
