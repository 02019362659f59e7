#include "target/swd_memory.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "frame/driver.h"
#include "link/commands.h"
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

int Failed(Driver& driver, const char* function, const char* step) {
  driver.ShowMessageOk(fmt::format("{}->{} failed.\n", function, step));
  return 1;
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
int ReadBlock(Driver& driver, const char* function, uint32_t* address, uint8_t* data,
              uint32_t count) {
  if (count == 0) return 0;
  AdapterLink& link = driver.Link();
  const char* failedStep = nullptr;
  {
    BusyClaim claim(link.Port());
    if (!claim.Claimed()) {
      failedStep = link.CombinedBlocks() ? kCombinedRead : kStartAddress;
    }
    for (uint32_t done = 0; failedStep == nullptr && done < count;) {
      const uint32_t chunk = ChunkAt(*address, count - done);
      failedStep = ReadTransfer(link, *address, data + done, chunk);
      if (failedStep != nullptr) break;
      *address += chunk;
      done += chunk;
    }
  }
  // The box comes after the release, so that an open box does not stall other exchanges.
  return failedStep == nullptr ? 0 : Failed(driver, function, failedStep);
}

// A chunk widened to the whole words that hold it; at most one transfer chunk plus a word on
// each side.
struct MergedWords {
  std::array<uint8_t, kTransferBoundary + 8> bytes{};
  uint32_t length = 0;
};

// Word merge before a write: the bytes before `address` in its word and the bytes after the
// data in the last word come from the target.
bool MergeWords(Driver& driver, uint32_t address, const uint8_t* data, uint32_t count,
                MergedWords& merged) {
  const uint32_t head = address % 4;
  uint32_t wordAddress = address - head;
  if (head != 0 && ReadBlock(driver, kReadArmMem, &wordAddress, merged.bytes.data(), 4) != 0) {
    return false;
  }
  std::copy(data, data + count, merged.bytes.begin() + head);
  merged.length = std::max<uint32_t>(head + count, head != 0 ? 4 : 0);
  const uint32_t tail = merged.length % 4;
  if (tail == 0) return true;
  std::array<uint8_t, 4> last{};
  uint32_t lastAddress = address - head + merged.length - tail;
  if (ReadBlock(driver, kReadArmMem, &lastAddress, last.data(), 4) != 0) return false;
  std::copy(last.begin() + tail, last.end(), merged.bytes.begin() + merged.length);
  merged.length += 4 - tail;
  return true;
}

// Writes in chunks up to each transfer boundary, each merged to whole words and sent holding
// the busy flag; failure texts name `function`.
int WriteBlocks(Driver& driver, const char* function, uint32_t* address, const uint8_t* data,
                uint32_t count) {
  AdapterLink& link = driver.Link();
  for (uint32_t done = 0; done < count;) {
    const uint32_t chunk = ChunkAt(*address, count - done);
    MergedWords merged;
    if (!MergeWords(driver, *address, data + done, chunk, merged)) return 1;
    const char* failedStep = nullptr;
    {
      BusyClaim claim(link.Port());
      failedStep = !claim.Claimed()
                       ? (link.CombinedBlocks() ? kCombinedWrite : kStartAddress)
                       : WriteTransfer(link, *address, merged.bytes.data(), merged.length);
    }
    if (failedStep != nullptr) return Failed(driver, function, failedStep);
    *address += chunk;
    done += chunk;
  }
  return 0;
}

}  // namespace

int SwdReadArmMem(Driver& driver, uint32_t* address, uint8_t* data, uint32_t count) {
  return ReadBlock(driver, kReadArmMem, address, data, count);
}

int SwdWriteArmMem(Driver& driver, uint32_t* address, const uint8_t* data, uint32_t count) {
  return WriteBlocks(driver, "SWD_WriteARMMem", address, data, count);
}

int SwdWriteBlock(Driver& driver, uint32_t address, const uint8_t* data, uint32_t count) {
  if (count % 4 != 0 || count > kMaxBlockBytes) return 1;
  return WriteBlocks(driver, "SWD_WriteBlock", &address, data, count);
}

int SwdVerifyArmMem(Driver& driver, uint32_t* address, uint8_t* data, uint32_t count) {
  return ReadBlock(driver, "SWD_VerifyARMMem", address, data, count);
}

int SwdReadD32(Driver& driver, uint32_t address, uint32_t* value) {
  std::array<uint8_t, 4> bytes{};
  if (ReadBlock(driver, "SWD_ReadD32", &address, bytes.data(), 4) != 0) return 1;
  *value = GetU32(bytes.data());
  return 0;
}

int SwdWriteD32(Driver& driver, uint32_t address, uint32_t value) {
  std::array<uint8_t, 4> bytes{};
  PutU32(bytes.data(), value);
  return WriteBlocks(driver, "SWD_WriteD32", &address, bytes.data(), 4);
}

}  // namespace nvkit::nvprobe
