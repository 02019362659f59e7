// One handler per boot-firmware command (command_table.cpp says which code and form runs which).
#pragma once

#include "sim/isp/command_context.h"

namespace nvkit::sim::isp {

// 8-byte forms (first generation; the second generation runs the same operations).
std::string GetFirmwareVersion(CommandContext& context, const Request& request);
std::string CompareIspPassword(CommandContext& context, const Request& request);
std::string SetEncryptionAlgorithm(CommandContext& context, const Request& request);
std::string EnableErase(CommandContext& context, const Request& request);
std::string EnableProgram(CommandContext& context, const Request& request);
std::string GetCheckSum(CommandContext& context, const Request& request);
std::string ReturnUserMode(CommandContext& context, const Request& request);
std::string SetCodeOption(CommandContext& context, const Request& request);
std::string GetCodeOption(CommandContext& context, const Request& request);
std::string EnterIspMode(CommandContext& context, const Request& request);
std::string EnableCheckData(CommandContext& context, const Request& request);

// 64-byte form of the 32-bit types.
std::string GetFirmwareVersionWide(CommandContext& context, const Request& request);
std::string EraseOptionArea(CommandContext& context, const Request& request);
std::string WriteOptionWord(CommandContext& context, const Request& request);
std::string EnableEraseWide(CommandContext& context, const Request& request);
std::string EnableProgramWide(CommandContext& context, const Request& request);

// Program data: one raw report of a transfer started by EnableProgram.
std::string ProgramBlock(CommandContext& context, std::span<const uint8_t> block);
// Shared outcome of a refused request.
std::string Refuse(CommandContext& context, const Request& request, std::string_view why);

}  // namespace nvkit::sim::isp
