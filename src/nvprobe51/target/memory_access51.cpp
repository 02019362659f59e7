// AG_MemAcc and AG_MemAtt: requests cut into pieces of whole 56-byte chunks, each sent by its
// space's command; the first failing piece ends the request.
#include <algorithm>

#include "target/access_entry51.h"
#include "target/memory_spaces.h"

namespace nvkit::nvprobe51 {
namespace {

// A whole number of chunks: a piece boundary never leaves a short chunk in mid-transfer, so a
// request costs the fewest exchanges the chunk size allows.
constexpr uint32_t kPieceSize = kChunkSize * 64;
constexpr uint32_t kCodeTop = 0xFF000000;
constexpr uint32_t kWriteFailedWord = 1;

// Memory and attributes are refused while the target runs (feature bit 0 clear after connect)
// and after a fatal failure.
bool Refused(const Driver51& driver, uint32_t featureBit) {
  return driver.Fatal() || (driver.Running() && (driver.Features() & featureBit) == 0);
}

// The address a failed read reports: data and SFR keep their space byte and offset only.
uint32_t ReportedAddress(uint32_t address) {
  return (address >> 24) == kSpaceDataSfr ? (address & 0xFF0000FF) : address;
}

// Where the piece at `address` failed: its space and bank with the failing chunk's offset.
uint32_t FailedAt(uint32_t address, uint32_t chunkOffset) {
  return (address & 0xFFFF0000) | (chunkOffset & 0xFFFF);
}

struct PieceResult {
  bool ok = true;
  uint32_t failedAt = 0;
};

PieceResult ReadPiece(Driver51& driver, uint32_t address, uint8_t* data, uint32_t length) {
  const SpaceAddress where = DecodeAddress(address);
  if (IsByteSpace(where.space)) length = std::min(length, kByteSpaceSize - where.offset);
  uint32_t chunk = where.offset;
  const bool ok = driver.Link().ReadBlock(where.offset, data, length, *where.read, &chunk) == 0;
  return {ok, FailedAt(address, chunk)};
}

PieceResult WritePiece(Driver51& driver, uint32_t address, const uint8_t* data, uint32_t length) {
  const SpaceAddress where = DecodeAddress(address);
  if (where.write == nullptr) return {true, 0};  // code and pdata: accepted, not sent
  if (IsByteSpace(where.space)) length = std::min(length, kByteSpaceSize - where.offset);
  if ((where.space == Space51::kData || where.space == Space51::kIdata) &&
      where.offset < kRegisterBankEnd) {
    driver.InvalidateRegisters();
  }
  uint32_t chunk = where.offset;
  const bool ok = driver.Link().WriteBlock(where.offset, data, length, *where.write, &chunk) == 0;
  return {ok, FailedAt(address, chunk)};
}

// Pieces in order until one fails: what follows a failed piece would only cost a time-out each
// and could hand back bytes that never came. On failure the record's first word holds the
// failing chunk's address; its second word, as the IDE reads it, that address for reads and 1
// for writes.
uint32_t Transfer(Driver51& driver, bool write, uint8_t* data, AgMemRange& range, uint32_t count) {
  for (uint32_t done = 0; done < count; done += kPieceSize) {
    const uint32_t piece = std::min(kPieceSize, count - done);
    const uint32_t address = (range.address & 0xFF000000) | ((range.address + done) & 0x00FFFFFF);
    const PieceResult result = write ? WritePiece(driver, address, data + done, piece)
                                     : ReadPiece(driver, address, data + done, piece);
    if (result.ok) continue;
    driver.SetFatal();
    range.address = ReportedAddress(result.failedAt);
    range.result = write ? kWriteFailedWord : range.address;
    return write ? AG_MEM_WRITE_FAILED : AG_MEM_READ_FAILED;
  }
  range.result = 0;
  return AG_MEM_OK;
}

uint32_t Dispatch(Driver51& driver, uint32_t type, uint8_t* data, AgMemRange& range,
                  uint32_t count) {
  switch (type) {
    case AG_MEM_READ:
      return Transfer(driver, false, data, range, count);
    case AG_MEM_WRITE:
      return Transfer(driver, true, data, range, count);
    case AG_MEM_DOWNLOAD:
      range.address = kCodeTop | (range.address & 0x00FFFFFF);
      return Transfer(driver, true, data, range, count);
    case AG_MEM_READ_CODE:
      range.address = kCodeTop | (range.address & 0x00FFFFFF);
      return Transfer(driver, false, data, range, count);
    default:
      return AG_MEM_UNKNOWN_TYPE;
  }
}

}  // namespace

uint32_t MemoryAccess(Driver51& driver, uint32_t type, uint8_t* data, AgMemRange* range,
                      uint32_t count) {
  if (Refused(driver, kFeatureMemoryWhileRunning)) return AG_MEM_REFUSED;
  if (driver.Handovers().mainWindow == nullptr) return AG_MEM_OK;
  if (range == nullptr || (data == nullptr && count != 0)) return AG_MEM_UNKNOWN_TYPE;
  const uint32_t result = Dispatch(driver, type, data, *range, count);
  driver.CommonTail();
  return result;
}

uint32_t MemoryAttributes(Driver51& driver, uint32_t type, uint32_t value, AgMemRange* range) {
  if (Refused(driver, kFeatureMemoryWhileRunning)) return 1;
  if (range == nullptr) return 0;
  switch (type) {
    case AG_ATT_SET:
      driver.Attributes().SetAttribute(range->address, range->length,
                                       static_cast<uint16_t>(value == 0 ? 7 : value));
      range->result = 0;
      return 0;
    case AG_ATT_LOCATE:
      range->attributes = driver.Attributes().Find(range->address);
      return 0;
    default:
      return 0;
  }
}

}  // namespace nvkit::nvprobe51
