/*
 * Builds firmware images for the simulated ISP chips and writes them out as NVF, Intel HEX and raw
 * binary files. ImageFor builds a blank simulated chip of the model to learn its type and variant
 * record. 32-bit types get a 64 KiB image of 0xFF whose first fileSize bytes are pseudo-random.
 * The other types take the blank chip's memory up to the option area, keep its reset bytes, fill
 * the rest with pseudo-random bytes, and then place the SimulatedVersion bytes and fixed option
 * bytes. The HEX and binary writers take how many leading bytes of the image to write.
 */
#include "usbwriter/test_images.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "sim/isp/isp_chip.h"

namespace nvkit::test {

namespace chips = usbwriter::chips;

namespace {

// Each HEX data record carries 32 bytes, and WriteHex reads the image in whole records of this
// size.
constexpr std::size_t kHexBytesPerRecord = 32;

void PutU32(std::vector<uint8_t>& image, std::size_t at, const std::array<uint8_t, 4>& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

std::array<uint8_t, 4> SimulatedVersion(int type, uint8_t variantByte) {
  // 32-bit types put the variant in byte 2; the others clear byte 2 and put it in byte 3. For
  // example, variant 1 on an 8-bit type ends the version in 00 01.
  std::array<uint8_t, 4> version = chips::ChipTypeRecordOf(type).expectedVersion;
  if (chips::Is32BitType(type)) {
    version[2] = variantByte;
  } else {
    version[2] = 0;
    version[3] = variantByte;
  }
  return version;
}

std::vector<uint8_t> ImageFor(const std::string& model, uint8_t variantByte, uint32_t seed) {
  sim::IspChipConfig config = *sim::IspChipConfigFor(model);
  config.variant = variantByte;
  const sim::IspChip blank(config);
  const int type = blank.ChipType();
  const chips::VariantRecord& variant = chips::VariantRecordOf(blank.Variant());
  std::mt19937 random(seed);
  if (chips::Is32BitType(type)) {
    std::vector<uint8_t> image(0x10000, 0xFF);
    for (std::size_t i = 0; i < variant.fileSize; ++i) image[i] = static_cast<uint8_t>(random());
    return image;
  }
  const std::vector<uint8_t> memory = blank.ImageOut();
  // The option area starts at word optionAddress, which is byte 2 * optionAddress, and 8 option
  // bytes follow it; for example, an optionAddress of 0x2000 gives a 0x4008-byte image.
  const std::size_t size = 2u * variant.optionAddress + 8;
  std::vector<uint8_t> image(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(size));
  // Type 6 keeps its first 8 bytes from the blank chip and the other types keep 16, so the reset
  // bytes stay as the chip has them.
  const std::size_t resetBytes = type == 6 ? 8 : 16;
  // Stops 8 bytes short of the end, where the option bytes are written below.
  for (std::size_t i = resetBytes; i < size - 8; ++i) image[i] = static_cast<uint8_t>(random());
  // The version address is also a word address, so it is doubled to get the byte offset.
  PutU32(image, 2u * variant.versionAddress, SimulatedVersion(type, variantByte));
  // Options: byte 6 keeps the security and X'tal bits of an erased chip, so the update runs and
  // the X'tal check agrees.
  const std::array<uint8_t, 8> options = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF, 0x77};
  std::copy(options.begin(), options.end(), image.end() - 8);
  return image;
}

std::string WriteNvf(const std::string& path, const std::string& chipName,
                     const std::vector<uint8_t>& image) {
  std::string header = fmt::format("Firmware for {} built by the test bench", chipName);
  // Padded with NULs, or cut, to exactly 256 bytes, so the image always starts at file offset 256.
  header.resize(256, '\0');
  std::ofstream out(path, std::ios::binary);
  out << header;
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return path;
}

std::string WriteHex(const std::string& path, const std::vector<uint8_t>& image, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out << ":020000040000FA\r\n";  // extended linear address 0: ignored by the reader
  for (std::size_t at = 0; at < size; at += kHexBytesPerRecord) {
    // The checksum starts from the byte count and both address bytes, and record type 00 adds
    // nothing; negating the total makes all bytes of the record add up to zero modulo 256.
    uint8_t sum = static_cast<uint8_t>(kHexBytesPerRecord + (at >> 8) + (at & 0xFF));
    std::string line = fmt::format(":{:02X}{:04X}00", kHexBytesPerRecord, at);
    for (std::size_t i = 0; i < kHexBytesPerRecord; ++i) {
      line += fmt::format("{:02X}", image[at + i]);
      sum = static_cast<uint8_t>(sum + image[at + i]);
    }
    out << line << fmt::format("{:02X}\r\n", static_cast<uint8_t>(-sum));
  }
  // The end-of-file record.
  out << ":00000001FF\r\n";
  return path;
}

std::string WriteBin(const std::string& path, const std::vector<uint8_t>& image, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(size));
  return path;
}

std::string MakeTempFolder(const std::string& stem) {
  std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp fills in the trailing XXXXXX in place; an empty string means no folder was made.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace nvkit::test
