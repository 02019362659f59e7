/*
 * Models the flash controller's registers on top of a FlashCells store. Register writes set the
 * address and data, feed the two-key unlock sequence, or start a command that Execute passes
 * through CommandAllowed before erasing or programming the cells. Error bits build up in errors_
 * until they are written back as ones, and any set bit refuses later commands. Busy time runs on
 * the host's steady clock, not on emulated instructions.
 */
#include "flash_controller.h"

#include <vector>

#include "flash_controller_regs.h"
#include "platform/little_endian.h"

namespace nvkit::sim {

FlashController::FlashController(FlashCells& cells, const CortexMConfig& config)
    : cells_(cells),
      flashBase_(config.flashBase),
      flashSize_(config.flashSize),
      sectorSize_(config.sectorSize),
      timing_(config.flashTiming),
      wornSector_(config.wornSector) {}

uint32_t FlashController::ReadRegister(uint32_t offset) {
  switch (offset) {
    case NVFC_CTRL_OFFSET:
      return locked_ ? NVFC_CTRL_LOCK : 0;
    case NVFC_ADDR_OFFSET:
      return address_;
    case NVFC_DATA_OFFSET:
      return data_;
    case NVFC_STATUS_OFFSET:
      return errors_ | (Busy() ? NVFC_STATUS_BUSY : 0);
    case NVFC_SECTOR_OFFSET:
      return sectorSize_;
    case NVFC_SIZE_OFFSET:
      return flashSize_;
    default:
      return 0;
  }
}

void FlashController::WriteRegister(uint32_t offset, uint32_t value) {
  switch (offset) {
    case NVFC_KEY_OFFSET:
      Unlock(value);
      break;
    case NVFC_CTRL_OFFSET:
      if ((value & NVFC_CTRL_LOCK) != 0) {
        locked_ = true;
        firstKeySeen_ = false;
      }
      break;
    case NVFC_ADDR_OFFSET:
      address_ = value;
      break;
    case NVFC_DATA_OFFSET:
      data_ = value;
      break;
    case NVFC_CMD_OFFSET:
      Execute(value);
      break;
    case NVFC_STATUS_OFFSET:
      // Write-1-to-clear covers only the error bits, so BUSY cannot be cleared this way, and
      // writing 0x7F clears every error.
      errors_ &= ~(value & NVFC_STATUS_ERRORS);
      break;
    default:
      break;
  }
}

void FlashController::Reset() {
  locked_ = true;
  firstKeySeen_ = false;
  address_ = 0;
  data_ = 0;
  errors_ = 0;
  busyUntil_ = {};
}

void FlashController::Unlock(uint32_t key) {
  // Key writes while unlocked are ignored and raise no error.
  if (!locked_) {
    return;
  }
  if (key == NVFC_KEY1) {
    firstKeySeen_ = true;  // always starts the sequence afresh
  } else if (firstKeySeen_ && key == NVFC_KEY2) {
    locked_ = false;
    firstKeySeen_ = false;
  } else {
    firstKeySeen_ = false;
    errors_ |= NVFC_STATUS_ERR_KEY;
  }
}

bool FlashController::CommandAllowed() {
  // Checked before the error bits, so a command while busy still adds ERR_BUSY even when another
  // error is pending. An error already set refuses the command without adding a bit.
  if (Busy()) {
    errors_ |= NVFC_STATUS_ERR_BUSY;
    return false;
  }
  if (errors_ != 0) {
    return false;
  }
  if (locked_) {
    errors_ |= NVFC_STATUS_ERR_LOCKED;
    return false;
  }
  return true;
}

void FlashController::Execute(uint32_t command) {
  if (!CommandAllowed()) {
    return;
  }
  switch (command) {
    case NVFC_CMD_ERASE_SECTOR:
      EraseSector();
      break;
    case NVFC_CMD_ERASE_CHIP:
      EraseChip();
      break;
    case NVFC_CMD_PROGRAM:
      ProgramWord();
      break;
    default:
      errors_ |= NVFC_STATUS_ERR_CMD;
      break;
  }
}

bool FlashController::InFlash(uint32_t address, uint32_t size) const {
  return address >= flashBase_ && address - flashBase_ <= flashSize_ &&
         size <= flashSize_ - (address - flashBase_);
}

void FlashController::EraseRange(uint32_t address, uint32_t size) {
  const std::vector<uint8_t> erased(size, 0xFF);
  cells_.WriteCells(address, erased);
}

void FlashController::EraseSector() {
  if (!InFlash(address_, 1)) {
    errors_ |= NVFC_STATUS_ERR_ADDR;
    return;
  }
  // Rounds down to a sector boundary counted from flashBase_. With base 0 and 0x400-byte sectors,
  // address 0x1234 gives 0x1000.
  const uint32_t sectorStart = address_ - (address_ - flashBase_) % sectorSize_;
  // Unsigned wrap makes this true only for wornSector_ in [sectorStart, sectorStart +
  // sectorSize_). Worn 0x1200 refuses the sector at 0x1000; worn 0x0E00 wraps to a huge value and
  // does not.
  if (wornSector_ - sectorStart < sectorSize_) {
    errors_ |= NVFC_STATUS_ERR_PROGRAM;
    return;
  }
  EraseRange(sectorStart, sectorSize_);
  busyUntil_ = Clock::now() + timing_.sectorErase;
}

void FlashController::EraseChip() {
  EraseRange(flashBase_, flashSize_);
  busyUntil_ = Clock::now() + timing_.sectorErase * (flashSize_ / sectorSize_);
}

void FlashController::ProgramWord() {
  if (address_ % 4 != 0 || !InFlash(address_, 4)) {
    errors_ |= NVFC_STATUS_ERR_ADDR;
    return;
  }
  uint8_t bytes[4];
  cells_.ReadCells(address_, bytes);
  // A bit set in data_ but clear in the cell would need a 0 turned into 1. Cell 0xF0 accepts data
  // 0x30 but refuses 0x0F.
  if ((data_ & ~platform::GetU32(bytes)) != 0) {
    errors_ |= NVFC_STATUS_ERR_PROGRAM;
    return;
  }
  platform::PutU32(bytes, data_);
  cells_.WriteCells(address_, bytes);
  busyUntil_ = Clock::now() + timing_.wordProgram;
}

}  // namespace nvkit::sim
