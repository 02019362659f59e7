/*
 * Maps a command code to its handler for the form a chip type speaks. All three forms share one
 * table, and second-generation codes that have no entry of their own fall back to the
 * first-generation entry they mirror.
 */
#include "sim/isp/command_table.h"

#include "sim/isp/commands.h"
#include "sim/isp/isp_wire.h"

namespace nvkit::sim::isp {

namespace {

using enum CommandForm;

// The second generation runs the first generation's operations under code + 0x20; only its
// entries of its own are listed.
constexpr CommandEntry kCommands[] = {
    {code::kGetFirmwareVersion, kFirstGeneration, "GetFirmwareVersion", GetFirmwareVersion},
    {code::kCompareIspPassword, kFirstGeneration, "CompareISPPassword", CompareIspPassword},
    {code::kSetEncryption, kFirstGeneration, "SetEncryptionAlgorithm", SetEncryptionAlgorithm},
    {code::kEnableErase, kFirstGeneration, "EnableErase", EnableErase},
    {code::kEnableProgram, kFirstGeneration, "EnableProgram", EnableProgram},
    {code::kGetCheckSum, kFirstGeneration, "GetCheckSum", GetCheckSum},
    {code::kReturnUserMode, kFirstGeneration, "ReturnUserMode", ReturnUserMode},
    {code::kSetCodeOption, kFirstGeneration, "SetCodeOption", SetCodeOption},
    {code::kGetCodeOption, kFirstGeneration, "GetCodeOption", GetCodeOption},
    {code::kEnterIspMode, kSecondGeneration, "EnterISPMode", EnterIspMode},
    {code::kEnableCheckData, kSecondGeneration, "EnableCheckData", EnableCheckData},
    {code::kGetFirmwareVersion, kWide, "GetFirmwareVersion", GetFirmwareVersionWide},
    {code::kCompareIspPassword, kWide, "erase option area", EraseOptionArea},
    {code::kSetEncryption, kWide, "write option word", WriteOptionWord},
    {code::kEnableErase, kWide, "EnableErase", EnableEraseWide},
    {code::kEnableProgram, kWide, "EnableProgram", EnableProgramWide},
    {code::kReturnUserMode, kWide, "ReturnUserMode", ReturnUserMode},
};

// Linear scan in which the first entry matching both form and code wins.
const CommandEntry* Find(CommandForm form, uint8_t code) {
  for (const CommandEntry& entry : kCommands)
    if (entry.form == form && entry.code == code) return &entry;
  return nullptr;
}

}  // namespace

CommandForm FormOf(int chipType) {
  if (IsWideFamily(chipType)) return kWide;
  // Type 6 is the only second-generation type; every other non-wide type uses the first-generation
  // form.
  return chipType == 6 ? kSecondGeneration : kFirstGeneration;
}

const CommandEntry* FindCommand(CommandForm form, uint8_t code) {
  if (const CommandEntry* own = Find(form, code)) return own;
  // Only codes strictly between EnterISPMode and EnableCheckData are mapped, so those two keep
  // entries of their own. Subtracting code::kSecondGeneration gives the first-generation code,
  // whose handler then runs.
  const bool sharedOperation = code > code::kEnterIspMode && code < code::kEnableCheckData;
  if (form == kSecondGeneration && sharedOperation)
    return Find(kFirstGeneration, static_cast<uint8_t>(code - code::kSecondGeneration));
  // The wide form has no fallback, so a code missing from its own entries is unknown even when a
  // first-generation entry has it.
  return nullptr;
}

}  // namespace nvkit::sim::isp
