// The boot firmware's side of the ISP wire: request header, status patterns, command codes.
#pragma once

#include <array>
#include <cstdint>

namespace nvkit::sim::isp {

// Request bytes 1-2 of every command; bytes 0-3 come back as the reply's echo.
inline constexpr uint8_t kHeader1 = 0xAA;
inline constexpr uint8_t kHeader2 = 0x55;
inline constexpr std::size_t kEchoBytes = 4;

using Status = std::array<uint8_t, 4>;
inline constexpr Status kAcknowledge = {0xFA, 0xFA, 0xFA, 0xFA};
inline constexpr Status kBusy = {0xF0, 0xF0, 0xF0, 0xF0};
// What the firmware answers to a request it refuses (wrong password, locked, unknown command).
inline constexpr Status kRefused = {0xFE, 0xFE, 0xFE, 0xFE};

// The raw report that switches a chip from user mode to its boot firmware; chip type 6 expects
// 0x81 as the last byte.
inline constexpr std::array<uint8_t, 8> kBootModeRequest = {0xAA, 0x55, 0xA5, 0x5A,
                                                            0xFF, 0x00, 0x33, 0xCC};
inline constexpr uint8_t kBootModeLastByteType6 = 0x81;

// Command codes; the second generation is the first one plus 0x20 where the operation is the same.
namespace code {
inline constexpr uint8_t kGetFirmwareVersion = 0x01;
inline constexpr uint8_t kCompareIspPassword = 0x02;  // 64-byte form: erase the option area
inline constexpr uint8_t kSetEncryption = 0x03;       // 64-byte form: write the option word
inline constexpr uint8_t kEnableErase = 0x04;
inline constexpr uint8_t kEnableProgram = 0x05;
inline constexpr uint8_t kGetCheckSum = 0x06;
inline constexpr uint8_t kReturnUserMode = 0x07;
inline constexpr uint8_t kSetCodeOption = 0x08;
inline constexpr uint8_t kGetCodeOption = 0x09;
inline constexpr uint8_t kEnterIspMode = 0x20;
inline constexpr uint8_t kSecondGeneration = 0x20;
inline constexpr uint8_t kEnableCheckData = 0x2A;
}  // namespace code

}  // namespace nvkit::sim::isp
