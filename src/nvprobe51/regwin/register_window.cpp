// The register window's display and change functions: CPU registers from the display copy,
// SFR items read and written one byte at a time through the adapter.
#include "regwin/register_window.h"

#include <fmt/format.h>

#include <cstring>
#include <optional>

#include "frame/driver51.h"

namespace nvkit::nvprobe51 {
namespace {

// The top four bits of a request select its kind; the lower bits are not examined.
constexpr uint32_t kRequestKind = 0xF0000000;
constexpr uint32_t kSpecialIndexS0 = 0;
constexpr uint32_t kSpecialIndexS1 = 1;
constexpr uint32_t kSpecialIndexS2 = 2;
constexpr uint32_t kSpecialIndexS3 = 3;

// The display copy's byte an item code names (R0-R7, S0-S3), or null.
uint8_t* CpuByte(RegisterImage51& image, uint16_t code) {
  // R0 to R7 map by offset, so 0xE3 gives registers[3]. The S codes are not in numeric order (S3
  // is 0xF2, S2 is 0xF3), so they are mapped by name.
  if (code >= kItemR0 && code <= kItemR7) return &image.registers[code - kItemR0];
  switch (code) {
    case kItemS0:
      return &image.special[kSpecialIndexS0];
    case kItemS1:
      return &image.special[kSpecialIndexS1];
    case kItemS2:
      return &image.special[kSpecialIndexS2];
    case kItemS3:
      return &image.special[kSpecialIndexS3];
    default:
      return nullptr;
  }
}

void SetText(AgRegisterItem& item, const std::string& text) {
  // The text is cut to leave room for the terminator, so an oversized value shows truncated.
  const std::size_t length = std::min(text.size(), sizeof(item.text) - 1);
  std::memcpy(item.text, text.data(), length);
  item.text[length] = '\0';
}

// An SFR item's byte; nothing after a failed read (fatal flag set).
std::optional<uint8_t> ReadSfr(Driver51& driver, uint8_t sfrAddress) {
  uint8_t value = 0;
  // One byte is read, and a nonzero return means failure.
  if (driver.Link().ReadBlock(sfrAddress, &value, 1, command51::kReadSfr) != 0) {
    driver.SetFatal();
    return std::nullopt;
  }
  return value;
}

void ShowProgramCounter(AgRegisterItem& item, uint32_t pc) {
  // The text is rewritten only when the PC moved or nothing has been shown yet. Only the low 16
  // bits are shown, and the PC item never marks itself changed.
  if (pc != item.previous || item.text[0] == '\0') {
    SetText(item, fmt::format("0x{:04x}", pc & 0xFFFF));
    item.refreshed = 1;
  }
  item.previous = pc;
  item.changed = 0;
}

void ShowByte(AgRegisterItem& item, uint8_t value) {
  // `previous` holds the last shown byte. For example, with previous 0x12 and value 0x34 the text
  // becomes "0x34" and both flags are set. The next identical read clears `changed` and sets
  // `refreshed` once more, so the highlight goes away.
  const auto last = static_cast<uint8_t>(item.previous);
  if (value != last || item.text[0] == '\0') SetText(item, fmt::format("0x{:02x}", value));
  if (value != last) {
    item.changed = 1;
    item.refreshed = 1;
  } else if (item.changed != 0) {
    item.changed = 0;
    item.refreshed = 1;
  }
  item.previous = value;
  item.previousHigh = 0;
}

int32_t UpdateItem(Driver51& driver, AgRegisterItem& item) {
  // The flag is cleared first, so the IDE redraws only items whose value or highlight moved.
  item.refreshed = 0;
  RegisterImage51& display = driver.DisplayCopy();
  if (item.number == kItemPc) {
    ShowProgramCounter(item, display.pc);
    return 0;
  }
  uint8_t value = 0;
  // A code that is neither a CPU byte nor a listed special register shows 0.
  if (const uint8_t* cpu = CpuByte(display, item.number)) {
    value = *cpu;
  } else if (const CSpecialReg* reg = driver.Layout().Special(item.number)) {
    const std::optional<uint8_t> read = ReadSfr(driver, reg->SfrAddress());
    // After a failed read the item keeps its old text.
    if (!read) return 0;
    value = *read;
  }
  ShowByte(item, value);
  return 0;
}

bool Halted(Driver51& driver) {
  // A failed status query counts as not halted.
  bool running = false;
  uint16_t pc = 0;
  return driver.QueryStatus(running, pc) && !running;
}

bool ChangeCpuRegister(Driver51& driver, uint16_t code, const AgValue& value) {
  RegisterImage51& display = driver.DisplayCopy();
  if (uint8_t* cpu = CpuByte(display, code)) {
    *cpu = value.u8;
  } else {
    // Apart from CPU bytes, the caller sends only the PC here, and only once the target is halted.
    if (!Halted(driver)) return false;
    // The new PC keeps its low 16 bits and takes the code space tag.
    display.pc = kCodeSpaceTag + (value.u32 & 0xFFFF);
  }
  // The whole register block is written back. The driver's image is updated only after the adapter
  // accepted it.
  if (!driver.Link().WriteRegisterBlock(display)) {
    driver.SetFatal();
    return false;
  }
  driver.SetImage(display);
  return true;
}

}  // namespace

int32_t RegisterWindowDisplay(AgRegisterItem* item, uint32_t request) {
  Driver51* driver = Driver51::WindowOwner();
  if (driver == nullptr || driver->Fatal()) return 0;
  // A query request is answered with the query flag itself.
  if ((request & kRequestKind) == AG_REGWIN_QUERY) return static_cast<int32_t>(AG_REGWIN_QUERY);
  if ((request & kRequestKind) == AG_REGWIN_REFRESH) {
    // During a go the image still holds the PC from before it; the go's end refreshes the
    // registers and the IDE's PC itself, and a refresh beside it could overwrite the halted PC.
    driver->RunOwner().FinishIfIdle([driver] {
      if (driver->RefreshRegisters()) {
        driver->DisplayCopy() = driver->Image();
        driver->StorePcForIde();
      }
    });
    driver->CommonTail();
    return 0;
  }
  // Item requests need a record; without one they answer 0.
  if (item == nullptr) return 0;
  return UpdateItem(*driver, *item);
}

int32_t RegisterWindowChange(AgRegisterItem* item, const AgValue* value) {
  Driver51* driver = Driver51::WindowOwner();
  if (driver == nullptr || driver->Fatal() || item == nullptr || value == nullptr) return 0;
  // Changes are refused while the target runs, and 0 tells the IDE that nothing changed.
  if (!Halted(*driver)) {
    driver->CommonTail();
    return 0;
  }
  const uint16_t code = item->number;
  // CPU bytes and the PC go through the register block, and listed SFRs through a one-byte write.
  // A code in neither group writes nothing and still returns 1.
  if (CpuByte(driver->DisplayCopy(), code) != nullptr || code == kItemPc) {
    if (!ChangeCpuRegister(*driver, code, *value)) {
      driver->CommonTail();
      return 0;
    }
  } else if (const CSpecialReg* reg = driver->Layout().Special(code)) {
    const uint8_t byte = value->u8;
    if (driver->Link().WriteBlock(reg->SfrAddress(), &byte, 1, command51::kWriteSfr) != 0) {
      driver->SetFatal();
      driver->CommonTail();
      return 0;
    }
  }
  driver->CommonTail();
  return 1;
}

}  // namespace nvkit::nvprobe51
