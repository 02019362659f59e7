// AG_RegAcc and AG_AllReg over the register image.
#include "target/access_entry51.h"

namespace nvkit::nvprobe51 {
namespace {

constexpr uint32_t kRegisterRefused = 1;
constexpr uint32_t kUnknownType = 3;
constexpr uint32_t kS3Index = 3;

bool ReadRegister(Driver51& driver, uint32_t index, AgValue& value) {
  if (!driver.RefreshRegisters()) return false;
  const RegisterImage51 image = driver.Image();
  if (index <= AG51_REG_R7) {
    value.u32 = image.registers[index];
  } else if (index == AG51_REG_S3) {
    value.u32 = image.special[kS3Index];
  } else if (index == AG51_REG_DPTR) {
    value.u32 = static_cast<uint32_t>(image.dptrHigh) << 8 | image.dptrLow;
  } else if (index == AG51_REG_PC) {
    value.u32 = image.pc;
  }
  return true;
}

bool WriteRegister(Driver51& driver, uint32_t index, const AgValue& value) {
  RegisterImage51 image = driver.Image();
  if (index == AG51_REG_PC) {
    if (!driver.Link().WritePcOnly(static_cast<uint16_t>(value.u32))) return false;
    image.pc = value.u32;
    driver.SetImage(image);
    driver.SetCurrentPc(value.u32);
    return true;
  }
  if (index <= AG51_REG_R7) {
    image.registers[index] = value.u8;
  } else if (index == AG51_REG_S3) {
    image.special[kS3Index] = value.u8;
  } else if (index == AG51_REG_DPTR) {
    image.dptrLow = static_cast<uint8_t>(value.u32);
    image.dptrHigh = static_cast<uint8_t>(value.u32 >> 8);
  } else {
    return true;
  }
  driver.SetImage(image);
  return driver.Link().WriteRegisterBlock(image);
}

bool RegistersRefused(const Driver51& driver) {
  return driver.Fatal() ||
         (driver.Running() && (driver.Features() & kFeatureRegistersWhileRunning) == 0);
}

}  // namespace

uint32_t RegisterAccess(Driver51& driver, uint32_t type, uint32_t index, AgValue* value) {
  if (RegistersRefused(driver)) return kRegisterRefused;
  if (!driver.QueryStatus()) {
    driver.CommonTail();
    return kRegisterRefused;
  }
  uint32_t result = 0;
  if (type == AG_REG_READ && value != nullptr) {
    if (!ReadRegister(driver, index, *value)) driver.SetFatal();
  } else if (type == AG_REG_WRITE && value != nullptr) {
    if (!WriteRegister(driver, index, *value)) driver.SetFatal();
  } else {
    result = kUnknownType;
  }
  driver.CommonTail();
  return result;
}

uint32_t AllRegisterAccess(Driver51& driver, uint32_t type) {
  if (RegistersRefused(driver)) return kRegisterRefused;
  if (!driver.QueryStatus()) {
    driver.CommonTail();
    return kRegisterRefused;
  }
  uint32_t result = 0;
  if (type == AG_ALL_READ) {
    if (!driver.RefreshRegisters()) driver.SetFatal();
  } else if (type == AG_ALL_WRITE) {
    if (driver.Link().WriteRegisterBlock(driver.Image())) {
      driver.ValidateRegisters();
    } else {
      driver.SetFatal();
    }
  } else {
    result = kUnknownType;
  }
  driver.CommonTail();
  return result;
}

}  // namespace nvkit::nvprobe51
