// Where an address lies in a program: its function (from the ELF symbols) and source line (from
// the DWARF line table), as "<function> (file:line)".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace nvkit::host {

class SourceLocator {
 public:
  // A locator that knows nothing (every answer empty) when `elfPath` is empty or unreadable.
  explicit SourceLocator(const std::string& elfPath);
  ~SourceLocator();
  SourceLocator(const SourceLocator&) = delete;
  SourceLocator& operator=(const SourceLocator&) = delete;

  // "<main> (main.c:12)", "<main>", or "" when the program says nothing about `address`.
  std::string Describe(uint32_t address) const;

 private:
  struct Module;
  std::unique_ptr<Module> module_;
};

// "0x00000ABC <main> (main.c:12)": the address as the stop lines show it, then what is known.
std::string LocationText(const SourceLocator& locator, uint32_t address);

}  // namespace nvkit::host
