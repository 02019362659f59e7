#include "target/swd_memory.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "link/commands.h"
#include "target/port_failure.h"
#include "target/port_operations.h"

namespace nvkit::nvprobe {
namespace {

constexpr const char* kReadArmMem = "SWD_ReadARMMem";

constexpr const char* kCombinedRead = "New_MemOpt_ReadMemData";
constexpr const char* kCombinedWrite = "New_MemOpt_WriteMemData";
constexpr const char* kStartAddress = "MemOpt_TransStartAddr";
constexpr const char* kReadData = "MemOpt_ReadMemData";
constexpr const char* kWriteData = "MemOpt_WriteMemData";
constexpr const char* kEnd = "MemOpt_TransEndCmd";

// The busy flag is claimed per block: a claim that times out fails the block's first step.
const char* ClaimFailed(AdapterLink& link, bool write) {
  const char* step =
      link.CombinedBlocks() ? (write ? kCombinedWrite : kCombinedRead) : kStartAddress;
  link.Fail(
      CommandInfo{static_cast<uint16_t>(write ? 0x8006 : 0x0006), step, ReplyCheck::kStatusByte},
      LinkStep::kBusyClaim,
      fmt::format("busy flag not released by another exchange within {} ms", kBusyClaimTimeoutMs));
  return step;
}

// Bytes from `address` up to the next transfer boundary, at most `remaining`.
uint32_t ChunkAt(uint32_t address, uint32_t remaining) {
  return std::min(kTransferBoundary - address % kTransferBoundary, remaining);
}

// One transfer of `chunk` bytes at `address` into `out`. The adapter reads whole words from the
// address rounded down, so `address mod 4` leading bytes are requested too and dropped. Returns
// the failing step, or null.
const char* ReadTransfer(AdapterLink& link, uint32_t address, uint8_t* out, uint32_t chunk) {
  const uint32_t skip = address % 4;
  if (link.CombinedBlocks()) {
    return NewMemOptReadMemData(link, address, out, chunk + skip, skip) ? nullptr : kCombinedRead;
  }
  if (!MemOptTransStartAddr(link, TransferDirection::kRead, address)) return kStartAddress;
  if (!MemOptReadMemData(link, out, chunk + skip, skip)) return kReadData;
  if (!MemOptTransEndCmd(link, TransferDirection::kRead)) return kEnd;
  return nullptr;
}

// One transfer of whole words (`count` a multiple of 4) to the words from `address` rounded
// down. Returns the failing step, or null.
const char* WriteTransfer(AdapterLink& link, uint32_t address, const uint8_t* data,
                          uint32_t count) {
  if (link.CombinedBlocks()) {
    return NewMemOptWriteMemData(link, address, data, count) ? nullptr : kCombinedWrite;
  }
  if (!MemOptTransStartAddr(link, TransferDirection::kWrite, address)) return kStartAddress;
  if (!MemOptWriteMemData(link, data, count)) return kWriteData;
  if (!MemOptTransEndCmd(link, TransferDirection::kWrite)) return kEnd;
  return nullptr;
}

// Reads `count` bytes holding the busy flag for the whole block; failure texts name `function`.
int ReadBlock(PortHost& host, const char* function, uint32_t* address, uint8_t* data,
              uint32_t count) {
  if (count == 0) return 0;
  AdapterLink& link = host.Link();
  const char* failedStep = nullptr;
  {
    BusyClaim claim(link.Port());
    if (!claim.Claimed()) failedStep = ClaimFailed(link, false);
    for (uint32_t done = 0; failedStep == nullptr && done < count;) {
      const uint32_t chunk = ChunkAt(*address, count - done);
      failedStep = ReadTransfer(link, *address, data + done, chunk);
      if (failedStep != nullptr) break;
      *address += chunk;
      done += chunk;
    }
  }
  // The box comes after the release, so that an open box does not stall other exchanges.
  return failedStep == nullptr ? 0 : ReportPortFailure(host, function, failedStep, *address);
}

// A chunk widened to the whole words that hold it; at most one transfer chunk plus a word on
// each side.
struct MergedWords {
  std::array<uint8_t, kTransferBoundary + 8> bytes{};
  uint32_t length = 0;
};

// Word merge before a write: the bytes before `address` in its word and the bytes after the
// data in the last word come from the target.
bool MergeWords(PortHost& host, uint32_t address, const uint8_t* data, uint32_t count,
                MergedWords& merged) {
  const uint32_t head = address % 4;
  uint32_t wordAddress = address - head;
  if (head != 0 && ReadBlock(host, kReadArmMem, &wordAddress, merged.bytes.data(), 4) != 0) {
    return false;
  }
  std::copy(data, data + count, merged.bytes.begin() + head);
  merged.length = std::max<uint32_t>(head + count, head != 0 ? 4 : 0);
  const uint32_t tail = merged.length % 4;
  if (tail == 0) return true;
  std::array<uint8_t, 4> last{};
  uint32_t lastAddress = address - head + merged.length - tail;
  if (ReadBlock(host, kReadArmMem, &lastAddress, last.data(), 4) != 0) return false;
  std::copy(last.begin() + tail, last.end(), merged.bytes.begin() + merged.length);
  merged.length += 4 - tail;
  return true;
}

// Writes in chunks up to each transfer boundary, each merged to whole words and sent holding
// the busy flag; failure texts name `function`.
int WriteBlocks(PortHost& host, const char* function, uint32_t* address, const uint8_t* data,
                uint32_t count) {
  AdapterLink& link = host.Link();
  for (uint32_t done = 0; done < count;) {
    const uint32_t chunk = ChunkAt(*address, count - done);
    MergedWords merged;
    if (!MergeWords(host, *address, data + done, chunk, merged)) return kPortFailed;
    const char* failedStep = nullptr;
    {
      BusyClaim claim(link.Port());
      failedStep = !claim.Claimed()
                       ? ClaimFailed(link, true)
                       : WriteTransfer(link, *address, merged.bytes.data(), merged.length);
    }
    if (failedStep != nullptr) return ReportPortFailure(host, function, failedStep, *address);
    *address += chunk;
    done += chunk;
  }
  return 0;
}

}  // namespace

int SwdReadArmMem(PortHost& host, uint32_t* address, uint8_t* data, uint32_t count) {
  return ReadBlock(host, kReadArmMem, address, data, count);
}

int SwdWriteArmMem(PortHost& host, uint32_t* address, const uint8_t* data, uint32_t count) {
  return WriteBlocks(host, "SWD_WriteARMMem", address, data, count);
}

int SwdWriteBlock(PortHost& host, uint32_t address, const uint8_t* data, uint32_t count) {
  if (count % 4 != 0 || count > kMaxBlockBytes) return kPortFailed;
  return WriteBlocks(host, "SWD_WriteBlock", &address, data, count);
}

int SwdVerifyArmMem(PortHost& host, uint32_t* address, uint8_t* data, uint32_t count) {
  return ReadBlock(host, "SWD_VerifyARMMem", address, data, count);
}

int SwdReadD32(PortHost& host, uint32_t address, uint32_t* value) {
  std::array<uint8_t, 4> bytes{};
  if (ReadBlock(host, "SWD_ReadD32", &address, bytes.data(), 4) != 0) return kPortFailed;
  *value = GetU32(bytes.data());
  return 0;
}

int SwdWriteD32(PortHost& host, uint32_t address, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  PutU32(bytes.data(), value);
  return WriteBlocks(host, "SWD_WriteD32", &address, bytes.data(), 4);
}

}  // namespace nvkit::nvprobe
