/*
 * Two levels of arrays, with pages created lazily by MakePage and found by FindPage. Neither
 * private helper locks, so each public method takes mutex_ once and calls them inside it. Lookup
 * is all-or-nothing, and Store creates pages and sets valid bits. Forget and InvalidateAll only
 * clear valid bits, leaving pages and other attribute bits in place. Free drops every directory,
 * which ends the life of any pointer AttributeBytes returned.
 */
#include "target/memory_image.h"

#include <cstring>

namespace nvkit::nvprobe {
namespace {

// Example: 0x20031234 splits into directory 0x20, page 0x03 and offset 0x1234.
uint32_t DirectoryIndex(uint32_t address) {
  return address >> 24;
}

uint32_t PageIndex(uint32_t address) {
  return (address >> 16) & 0xFF;
}

uint32_t Offset(uint32_t address) {
  return address & 0xFFFF;
}

std::unique_ptr<uint8_t[]> ZeroedPage() {
  return std::make_unique<uint8_t[]>(MemoryImage::kPageAllocation);
}

}  // namespace

const MemoryImage::PagePair* MemoryImage::FindPage(uint32_t address) const {
  const auto& directory = directories_[DirectoryIndex(address)];
  if (!directory) return nullptr;
  const PagePair& page = (*directory)[PageIndex(address)];
  return page.data ? &page : nullptr;
}

MemoryImage::PagePair& MemoryImage::MakePage(uint32_t address) {
  auto& directory = directories_[DirectoryIndex(address)];
  if (!directory) directory = std::make_unique<Directory>();
  PagePair& page = (*directory)[PageIndex(address)];
  if (!page.data) {
    page.data = ZeroedPage();
    page.attributes = ZeroedPage();
    page.attributes[Offset(address) & ~3u] = kNewPageAttribute;
  }
  return page;
}

bool MemoryImage::Lookup(uint32_t address, uint8_t* out, uint32_t count) const {
  std::lock_guard lock(mutex_);
  // Every byte is checked before any is copied, so a miss leaves `out` untouched. Each byte looks
  // up its own page, so a range crossing a 64 KiB boundary works.
  for (uint32_t i = 0; i < count; ++i) {
    const PagePair* page = FindPage(address + i);
    if (page == nullptr || (page->attributes[Offset(address + i)] & kValid) == 0) return false;
  }
  for (uint32_t i = 0; i < count; ++i) out[i] = FindPage(address + i)->data[Offset(address + i)];
  return true;
}

void MemoryImage::Store(uint32_t address, const uint8_t* data, uint32_t count) {
  std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = address + i;
    PagePair& page = MakePage(at);
    page.data[Offset(at)] = data[i];
    page.attributes[Offset(at)] |= kValid;
  }
}

void MemoryImage::Forget(uint32_t address, uint32_t count) {
  std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    const PagePair* page = FindPage(address + i);
    if (page != nullptr) page->attributes[Offset(address + i)] &= static_cast<uint8_t>(~kValid);
  }
}

void MemoryImage::SetAttributeWords(uint32_t address, uint32_t length, uint32_t value) {
  std::lock_guard lock(mutex_);
  const uint64_t end = uint64_t{address} + length;
  // Rounds down to a word and uses a 64-bit end. Address 0x1002 with length 3 ends at 0x1005 and
  // touches the words at 0x1000 and 0x1004. An aligned word's four bytes always stay inside one
  // page.
  for (uint64_t word = address & ~3u; word < end; word += 4) {
    const auto at = static_cast<uint32_t>(word);
    uint8_t* bytes = &MakePage(at).attributes[Offset(at)];
    uint32_t attributes = 0;
    // memcpy reads and writes the four attribute bytes as a word without needing an aligned
    // uint32_t in the byte array.
    std::memcpy(&attributes, bytes, 4);
    attributes = value == 0 ? 0 : attributes | value;
    std::memcpy(bytes, &attributes, 4);
  }
}

uint8_t* MemoryImage::AttributeBytes(uint32_t address, bool create) {
  std::lock_guard lock(mutex_);
  // Creating a page here lets callers hold the pointer after the lock is released; it stays valid
  // until Free.
  if (create) return &MakePage(address).attributes[Offset(address)];
  const PagePair* page = FindPage(address);
  return page != nullptr ? &page->attributes[Offset(address)] : nullptr;
}

std::optional<uint16_t> MemoryImage::AttributeWord(uint32_t address) const {
  std::lock_guard lock(mutex_);
  const PagePair* page = FindPage(address);
  if (page == nullptr) return std::nullopt;
  const uint8_t* bytes = &page->attributes[Offset(address)];
  // At offset 0xFFFF the second byte falls into the page's spare bytes, not past the allocation.
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

std::optional<uint16_t> MemoryImage::ChangeAttributeWord(
    uint32_t address, const std::function<uint16_t(uint16_t)>& change) {
  std::lock_guard lock(mutex_);
  const PagePair* page = FindPage(address);
  if (page == nullptr) return std::nullopt;
  uint8_t* bytes = &page->attributes[Offset(address)];
  const auto before = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  // `change` runs with mutex_ held, and std::mutex is not recursive. It must not call back into
  // the image, or it deadlocks.
  const uint16_t after = change(before);
  bytes[0] = static_cast<uint8_t>(after);
  bytes[1] = static_cast<uint8_t>(after >> 8);
  return before;
}

void MemoryImage::InvalidateAll() {
  std::lock_guard lock(mutex_);
  for (const auto& directory : directories_) {
    if (!directory) continue;
    for (const PagePair& page : *directory) {
      if (!page.attributes) continue;
      // Clears the spare bytes behind each page as well.
      for (uint32_t i = 0; i < kPageAllocation; ++i) {
        page.attributes[i] &= static_cast<uint8_t>(~kValid);
      }
    }
  }
}

void MemoryImage::Free() {
  std::lock_guard lock(mutex_);
  // Resetting a directory frees its 256 page pairs with it.
  for (auto& directory : directories_) directory.reset();
}

}  // namespace nvkit::nvprobe
