// The driver's sparse image of target memory: per target byte a cached data byte and an
// attribute byte. Two levels: 256 entries for address bits 24-31, each with 256 page pairs for
// bits 16-23; a page pair (data and attributes, 64 KiB + 4 bytes each, zero-filled) is made on
// first use. Attribute bit 0x10 marks a valid data byte; the other bits belong to the IDE
// (AG_MemAtt) and to breakpoint bookkeeping, and survive an invalidate.
//
// Thread-safe: the entry points that reach it do not all hold the entry-point mutex. Pointers
// handed out by AttributeBytes stay valid until Free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace nvkit::nvprobe {

class MemoryImage {
 public:
  static constexpr uint8_t kValid = 0x10;
  static constexpr uint32_t kPageBytes = 0x10000;
  // Four spare bytes behind a page, so a word of attributes can be read at its last byte.
  static constexpr uint32_t kPageAllocation = kPageBytes + 4;
  // A new page gets this attribute word (7, 0, 0, 0) at the word of the first byte stored.
  static constexpr uint8_t kNewPageAttribute = 7;

  // Copies `count` bytes at `address` to `out` when every one of them has its valid bit;
  // false (and `out` untouched) otherwise. A count of 0 is a hit.
  bool Lookup(uint32_t address, uint8_t* out, uint32_t count) const;
  // Stores the bytes and sets their valid bits, making pages as needed.
  void Store(uint32_t address, const uint8_t* data, uint32_t count);
  // Clears the valid bits of the bytes (where pages exist).
  void Forget(uint32_t address, uint32_t count);
  // AG_MemAtt type 1: for every word from `address` rounded down to 4 up to the end of the range,
  // the attribute word (4 attribute bytes, little-endian) becomes word | value, or 0 when value
  // is 0. Makes pages as needed.
  void SetAttributeWords(uint32_t address, uint32_t length, uint32_t value);
  // The attribute bytes from `address` (to the end of its page + 4); null when no page exists,
  // or (with `create`) made.
  uint8_t* AttributeBytes(uint32_t address, bool create = false);

  // The attribute word of the two bytes at `address` (little-endian), read under the lock; empty
  // when no page exists.
  std::optional<uint16_t> AttributeWord(uint32_t address) const;
  // Replaces that word by `change(word)` under the lock, so a valid bit cleared by another thread
  // in the same bytes is not written back; the word before, or empty when no page exists.
  std::optional<uint16_t> ChangeAttributeWord(uint32_t address,
                                              const std::function<uint16_t(uint16_t)>& change);

  // Clears the valid bit of every byte; the other attribute bits stay.
  void InvalidateAll();
  // Frees every page and level-1 entry.
  void Free();

 private:
  struct PagePair {
    std::unique_ptr<uint8_t[]> data;
    std::unique_ptr<uint8_t[]> attributes;
  };
  using Directory = std::array<PagePair, 256>;

  const PagePair* FindPage(uint32_t address) const;
  PagePair& MakePage(uint32_t address);

  mutable std::mutex mutex_;
  std::array<std::unique_ptr<Directory>, 256> directories_;
};

}  // namespace nvkit::nvprobe
