// The core registers by name, as nvdebug shows and takes them.
#pragma once

#include <nvkit/agdi.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nvkit::host {

struct CoreRegisterName {
  const char* name;
  uint32_t index;  // AG_RegAcc index: the word of the core register block
  int byte;        // -1: the whole word; 0-3: a system-register byte of word 20
};

// R0-R12, SP, LR, PC, xPSR, MSP, PSP, PRIMASK, BASEPRI, FAULTMASK, CONTROL, in this order.
std::span<const CoreRegisterName> CoreRegisterNames();
// By name, case-blind; R13-R15 stand for SP, LR and PC.
std::optional<CoreRegisterName> FindCoreRegister(std::string_view name);
// The register's part of its word (the word, or its system-register byte).
uint32_t FieldOf(const CoreRegisterName& reg, uint32_t word);
// `word` with the register's part replaced by `value` (the whole word for a full register).
uint32_t WithField(const CoreRegisterName& reg, uint32_t word, uint32_t value);
// The register's value in a core block.
uint32_t ValueOf(const RgARMCM& core, const CoreRegisterName& reg);
// "0x%08X", or "0x%02X" for a system-register byte.
std::string RegisterValue(const CoreRegisterName& reg, uint32_t value);
// "NAME: 0x%08X", or "NAME: 0x%02X" for a system-register byte.
std::string RegisterLine(const CoreRegisterName& reg, uint32_t value);

}  // namespace nvkit::host
