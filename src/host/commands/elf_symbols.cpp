// The symbol table of a 32-bit little-endian ELF file (what arm-none-eabi-gcc writes).
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "commands/debug_session.h"

namespace nvkit::host {
namespace {

// Copies sizeof(T) bytes at `offset` into `out`, or returns false when they would run past the end
// of the file; testing size - offset rather than offset + sizeof(T) cannot wrap (100-byte file,
// offset 90, 16-byte T: 10 < 16, false).
template <typename T>
bool ReadAt(const std::vector<char>& file, uint64_t offset, T& out) {
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

void AddSymbols(const std::vector<char>& file, const Elf32_Shdr& table, const Elf32_Shdr& names,
                SymbolTable& symbols) {
  // Steps one Elf32_Sym at a time while a whole entry still fits inside the section, summed in 64
  // bits so the section's offset plus size cannot wrap; an entry past the file's end ends the
  // walk.
  for (uint64_t at = table.sh_offset;
       at + sizeof(Elf32_Sym) <= uint64_t{table.sh_offset} + table.sh_size;
       at += sizeof(Elf32_Sym)) {
    Elf32_Sym symbol{};
    if (!ReadAt(file, at, symbol)) return;
    const unsigned type = ELF32_ST_TYPE(symbol.st_info);
    if (type != STT_FUNC && type != STT_OBJECT) continue;
    const uint64_t nameAt = uint64_t{names.sh_offset} + symbol.st_name;
    // A name offset outside the string section or the file skips the symbol; strnlen stops at the
    // file's end when the name has no terminator.
    if (symbol.st_name >= names.sh_size || nameAt >= file.size()) continue;
    const char* name = file.data() + nameAt;
    const std::size_t length = strnlen(name, file.size() - nameAt);
    // Clears bit 0 of function addresses only: 0x0800012B becomes 0x0800012A.
    const uint32_t address = type == STT_FUNC ? symbol.st_value & ~1u : symbol.st_value;
    // When a name repeats, emplace keeps the first address read.
    symbols.emplace(std::string(name, length), address);
  }
}

}  // namespace

SymbolTable ReadElfSymbols(const std::string& path, std::string& error) {
  std::ifstream stream(path, std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(stream)), {});
  SymbolTable symbols;
  Elf32_Ehdr header{};
  // Only a read failure other than reaching the end of the file is an error, so a file that cannot
  // be opened is reported here.
  if (!stream.good() && !stream.eof()) {
    error = "cannot read " + path;
    return symbols;
  }
  if (!ReadAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
    error = path + " is not a 32-bit little-endian ELF file";
    return symbols;
  }
  // Each section header sits at e_shoff + i * e_shentsize, and a symbol table's sh_link gives the
  // index of its string section; an unreadable header ends the scan, keeping the symbols already
  // found.
  for (uint32_t i = 0; i < header.e_shnum; ++i) {
    Elf32_Shdr section{};
    Elf32_Shdr names{};
    if (!ReadAt(file, uint64_t{header.e_shoff} + uint64_t{i} * header.e_shentsize, section)) break;
    if (section.sh_type != SHT_SYMTAB) continue;
    if (!ReadAt(file, uint64_t{header.e_shoff} + uint64_t{section.sh_link} * header.e_shentsize,
                names)) {
      break;
    }
    AddSymbols(file, section, names, symbols);
  }
  // The empty table is still returned with the error set.
  if (symbols.empty()) error = path + " has no function or variable symbols";
  return symbols;
}

}  // namespace nvkit::host
