// The global symbol lists of an SDCC linker map: an "Area" table naming the area, then lines
// "C:   00000062  _main  counter" (code) or "     00000008  _counter  counter" (the area's space).
#include <elf.h>

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/symbol_files.h"

namespace nvkit::host {
namespace {

// It is ORed onto code offsets, which may be at most 0xFFFF.
constexpr uint32_t kCodeTag = 0xFF000000;

// A space's tag is ORed onto each symbol offset, and `last` is the largest offset the space
// accepts.
struct AreaSpace {
  std::string_view prefix;  // area names starting with this
  uint32_t tag;
  uint32_t last;
};

// Bit areas (BSEG) have no byte address and are left out.
constexpr std::array<AreaSpace, 7> kAreaSpaces{{
    {"DSEG", 0xF0000000, 0xFF},
    {"OSEG", 0xF0000000, 0xFF},
    {"REG_BANK", 0xF0000000, 0xFF},
    {"ISEG", 0xF3000000, 0xFF},
    {"SSEG", 0xF3000000, 0xFF},
    {"XSEG", 0x01000000, 0xFFFF},
    {"XISEG", 0x01000000, 0xFFFF},
}};

// The first prefix that matches wins. An unlisted area such as BSEG gives nullptr, so its symbols
// are dropped.
const AreaSpace* SpaceOfArea(std::string_view area) {
  for (const AreaSpace& space : kAreaSpaces) {
    if (area.starts_with(space.prefix)) return &space;
  }
  return nullptr;
}

// The whole text must be hex: "00000062" gives 0x62, while "62x", an empty text or an overflow
// give nothing.
std::optional<uint32_t> HexValue(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void AddSymbol(SymbolTable& symbols, const std::string& name, uint32_t address) {
  symbols.emplace(name, address);
  // Each name that starts with exactly one underscore also goes in without it: "_main" adds "main"
  // too, but "__x" stays only as itself.
  if (name.size() > 1 && name[0] == '_' && name[1] != '_') symbols.emplace(name.substr(1), address);
}

class MapReader {
 public:
  void Line(const std::string& line) {
    std::istringstream stream(line);
    std::string first;
    std::string second;
    std::string third;
    std::string fourth;
    stream >> first >> second >> third >> fourth;
    // Area headers are told apart by "=" as their fourth word. They set the area for the lines
    // that follow, until the next header.
    if (fourth == "=") {  // "DSEG  00000000  00000080 = 128. bytes"
      area_ = SpaceOfArea(first);
      return;
    }
    // Lines starting with "C:" are code whatever the current area is.
    if (first == "C:") {
      Symbol(second, third, kCodeTag, 0xFFFF);
    } else if (area_ != nullptr) {
      Symbol(first, second, area_->tag, area_->last);
    }
  }
  SymbolTable Take() { return std::move(symbols_); }

 private:
  void Symbol(std::string_view value, const std::string& name, uint32_t tag, uint32_t last) {
    const std::optional<uint32_t> offset = HexValue(value);
    // Names that don't start with '_' and offsets past the space are dropped. "C: 00000062 _main"
    // gives 0xFF000062.
    if (!offset || *offset > last || name.empty() || name[0] != '_') return;
    AddSymbol(symbols_, name, tag | *offset);
  }

  const AreaSpace* area_ = nullptr;
  SymbolTable symbols_;
};

}  // namespace

SymbolTable ReadMapSymbols(const std::string& path, std::string& error) {
  std::ifstream stream(path);
  if (!stream) {
    error = "cannot read " + path;
    return {};
  }
  MapReader reader;
  for (std::string line; std::getline(stream, line);) reader.Line(line);
  SymbolTable symbols = reader.Take();
  // An empty table is still returned, with `error` set to say there were no symbols.
  if (symbols.empty()) error = path + " has no global symbols of a linker map";
  return symbols;
}

SymbolTable ReadSymbolFile(const std::string& path, std::string& error) {
  std::ifstream stream(path, std::ios::binary);
  std::array<char, SELFMAG> magic{};
  stream.read(magic.data(), magic.size());
  // A file shorter than the ELF magic, or one that can't be opened, fails the read and goes to the
  // map reader, which reports it.
  if (stream && std::memcmp(magic.data(), ELFMAG, SELFMAG) == 0) return ReadElfSymbols(path, error);
  return ReadMapSymbols(path, error);
}

}  // namespace nvkit::host
