// A target's RAM for the host-side protocol tests (semihosting, RTT): plain bytes at an address,
// with helpers to place the blocks and strings a program would.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "semihosting/semihosting_ports.h"
#include "target/memory_port.h"

namespace nvkit::host {

class TargetRam : public MemoryPort {
 public:
  static constexpr uint32_t kBase = 0x20000000;

  explicit TargetRam(std::size_t size = 4096) : bytes_(size, 0xCD) {}

  bool Read(uint32_t address, std::span<uint8_t> out) override {
    ++reads;
    if (!Inside(address, out.size())) return false;
    std::memcpy(out.data(), &bytes_[address - kBase], out.size());
    return true;
  }
  bool Write(uint32_t address, std::span<const uint8_t> data) override {
    ++writes;
    if (!Inside(address, data.size())) return false;
    std::memcpy(&bytes_[address - kBase], data.data(), data.size());
    return true;
  }

  // Places `text` (without a zero unless it holds one) and gives its address.
  uint32_t Put(std::string_view text) {
    const uint32_t at = Allocate(text.size());
    std::memcpy(&bytes_[at - kBase], text.data(), text.size());
    return at;
  }
  // Places a block of words and gives its address.
  uint32_t Block(std::initializer_list<uint32_t> words) {
    const uint32_t at = Allocate(words.size() * 4);
    uint32_t offset = at - kBase;
    for (uint32_t word : words) {
      std::memcpy(&bytes_[offset], &word, 4);
      offset += 4;
    }
    return at;
  }
  uint32_t Word(uint32_t address) const {
    uint32_t word = 0;
    std::memcpy(&word, &bytes_[address - kBase], 4);
    return word;
  }
  std::string Bytes(uint32_t address, std::size_t count) const {
    return std::string(reinterpret_cast<const char*>(&bytes_[address - kBase]), count);
  }
  void PutWord(uint32_t address, uint32_t word) { std::memcpy(&bytes_[address - kBase], &word, 4); }
  uint32_t Allocate(std::size_t count) {
    const uint32_t at = next_;
    next_ += static_cast<uint32_t>((count + 3) & ~std::size_t{3});
    return at;
  }

  // Reads and writes so far (the RTT reader's cost).
  int reads = 0;
  int writes = 0;

 private:
  bool Inside(uint32_t address, std::size_t count) const {
    return address >= kBase && address - kBase + count <= bytes_.size();
  }

  std::vector<uint8_t> bytes_;
  uint32_t next_ = kBase + 16;
};

}  // namespace nvkit::host

namespace nvkit::host::semihosting {

class RecordingConsole : public Console {
 public:
  void Write(ConsoleStream stream, std::string_view bytes) override {
    (stream == ConsoleStream::kOut ? out : err).append(bytes);
  }
  std::string Read(std::size_t max) override {
    std::string part = input.substr(0, max);
    input.erase(0, part.size());
    return part;
  }
  void Notice(std::string_view text) override { notices.emplace_back(text); }

  std::string out;
  std::string err;
  std::string input;
  std::vector<std::string> notices;
};

}  // namespace nvkit::host::semihosting
