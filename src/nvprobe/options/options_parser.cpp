// Parser of the options string. It walks the text for '-'; the letters behind it select the
// option. Scanning resumes right behind the '-' (so a '-' inside a value is met again and
// ignored), except behind a quoted name or a parenthesised path, which may hold '-' themselves.
#include <nvkit/agdi.h>

#include <optional>

#include "options/options_string.h"
#include "platform/paths.h"
#include "platform/text_basics.h"

namespace nvkit::nvprobe {
namespace {

using Text = std::string_view;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// "%d": optional sign and decimal digits at `pos`; the low 32 bits of the value.
std::optional<uint32_t> ReadDecimal(Text text, std::size_t pos) {
  // A sign is accepted before the digits. A minus negates in unsigned arithmetic, so "-1" yields
  // 0xFFFFFFFF, and digits past 32 bits wrap.
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // A sign alone or no digit gives nullopt, and the callers then leave the field unchanged.
  if (pos >= text.size() || !IsDigit(text[pos])) return std::nullopt;
  uint32_t value = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    value = value * 10u + static_cast<uint32_t>(text[pos] - '0');
  }
  return negative ? 0u - value : value;
}

// Returns '\0' past the end, so lookahead needs no bounds checks; '\0' matches none of the option
// letters.
char At(Text text, std::size_t pos) {
  return pos < text.size() ? text[pos] : '\0';
}

// "%X": hexadecimal digits at `pos`, an optional 0x prefix allowed; the low 32 bits.
std::optional<uint32_t> ReadHex(Text text, std::size_t pos) {
  const bool prefixed =
      At(text, pos) == '0' && (At(text, pos + 1) == 'x' || At(text, pos + 1) == 'X');
  // The prefix is skipped only when a hex digit follows it. For "0xZ" only the '0' is read and the
  // value is 0.
  if (prefixed && platform::HexDigitValue(At(text, pos + 2)) >= 0) pos += 2;
  if (platform::HexDigitValue(At(text, pos)) < 0) return std::nullopt;
  uint32_t value = 0;
  for (; platform::HexDigitValue(At(text, pos)) >= 0; ++pos) {
    // With more than eight digits, the leading ones shift out of the 32 bits.
    value = (value << 4) | static_cast<uint32_t>(platform::HexDigitValue(text[pos]));
  }
  return value;
}

// substr clamps, so a value shorter than `keep` is taken whole.
std::string Cut(Text value, std::size_t keep) {
  return std::string(value.substr(0, keep));
}

// Index of an algorithm entry from its character, if it is '0'..'9'.
std::optional<std::size_t> AlgoIndex(char c) {
  if (!IsDigit(c)) return std::nullopt;
  return static_cast<std::size_t>(c - '0');
}

class OptionsParser {
 public:
  OptionsParser(Text text, DriverOptions& options) : text_(text), o_(options) {}

  void Run() {
    std::size_t pos = 0;
    // ParseOption returns where the next search for '-' begins, which is at least the position
    // right behind this '-', so the loop always moves forward.
    while ((pos = text_.find('-', pos)) != Text::npos) {
      pos = ParseOption(pos + 1);
    }
  }

 private:
  // `letter` is the position right behind the '-'; returns where scanning resumes.
  std::size_t ParseOption(std::size_t letter) {
    switch (At(text_, letter)) {
      case 'U':
        ParseSerial(letter + 1);
        break;
      case 'O':
        Decimal(letter + 1, o_.debugOptions);
        break;
      case 'S':
        Decimal(letter + 1, o_.maxClock);
        break;
      case 'C':
        ParseSelected(letter + 1);
        break;
      case 'N':
        // Only -N and -FP can return a position further on; every other option resumes right
        // behind its '-'.
        return ParseDeviceName(letter);
      case 'D':
        ParseDeviceId(letter);
        break;
      case 'L':
        ParseDeviceIrLength(letter);
        break;
      case 'T':
        ParseTrace(letter + 1);
        break;
      case 'F':
        return ParseFlash(letter + 1);
      default:
        break;
    }
    return letter;
  }

  void Decimal(std::size_t pos, uint32_t& field) {
    if (auto value = ReadDecimal(text_, pos)) field = *value;
  }

  void ParseSerial(std::size_t pos) {
    // The serial runs to the next space or the end of the text and keeps at most 11 characters.
    const std::size_t end = std::min(text_.find(' ', pos), text_.size());
    o_.serialNumber = Cut(text_.substr(pos, end - pos), kSerialNumberLength);
  }

  void ParseSelected(std::size_t pos) {
    // "-C-1" stores -1 through the unsigned wrap of ReadDecimal.
    if (auto value = ReadDecimal(text_, pos)) o_.selectedDevice = static_cast<int32_t>(*value);
  }

  // Slot index of -N, -D, -L ("%d" behind the letter), if it names a slot.
  std::optional<std::size_t> ChainSlot(std::size_t letter) const {
    auto index = ReadDecimal(text_, letter + 1);
    // The int32 cast rejects negative indices such as "-N-1". Indices of 8 and above are rejected
    // too.
    if (!index || static_cast<int32_t>(*index) < 0 || *index >= kMaxChainDevices) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(*index);
  }

  // -Nii("name"): resumes behind the closing quote.
  std::size_t ParseDeviceName(std::size_t letter) {
    // Two-digit index, then the parenthesis and the quote.
    if (At(text_, letter + 3) != '(' || At(text_, letter + 4) != '"') return letter;
    // The index must be exactly two characters for the '(' and '"' to sit at letter+3 and
    // letter+4, as in -N00("name"), so the name begins at letter+5.
    const std::size_t nameStart = letter + 5;
    const std::size_t close = text_.find('"', nameStart);
    // With no closing quote nothing is stored and scanning resumes at the letter.
    if (close == Text::npos) return letter;
    if (auto slot = ChainSlot(letter)) {
      o_.devices[*slot].name = Cut(text_.substr(nameStart, close - nameStart), kDeviceNameLength);
      // deviceCount grows once per accepted name and stops at 8, so naming the same slot twice
      // counts twice.
      if (o_.deviceCount < kMaxChainDevices) ++o_.deviceCount;
    }
    // Resuming behind the quote keeps a '-' inside the name from being taken as an option.
    return close + 1;
  }

  void ParseDeviceId(std::size_t letter) {
    auto slot = ChainSlot(letter);
    // The value is read at letter+4, so one character after the two-digit index is skipped
    // whatever it is. Both the slot and the value must parse.
    auto value = ReadHex(text_, letter + 4);
    if (slot && value) o_.devices[*slot].idCode = *value;
  }

  void ParseDeviceIrLength(std::size_t letter) {
    auto slot = ChainSlot(letter);
    auto value = ReadDecimal(text_, letter + 4);
    if (slot && value) o_.devices[*slot].irLength = static_cast<uint8_t>(*value);
  }

  void ParseTrace(std::size_t second) {
    switch (At(text_, second)) {
      case 'O':
        Decimal(second + 1, o_.traceFlags);
        break;
      case 'C':
        Decimal(second + 1, o_.coreClock);
        break;
      case 'P':
        if (auto value = ReadHex(text_, second + 1)) {
          // The high part of the value is the protocol and the low nibble the width code: 0x21
          // gives protocol 2 and width 1.
          o_.traceProtocol = static_cast<uint8_t>(*value >> 4);
          o_.traceWidthCode = static_cast<uint8_t>(*value & 0xF);
        }
        break;
      case 'D':
        ParseTracePrescaler(second + 1);
        break;
      case 'I':
        ParseItm(second + 1);
        break;
      default:
        break;
    }
  }

  // The third letter picks the prescaler and the hex value follows it directly: "-TDS8007" sets
  // swoPrescaler to 0x8007.
  void ParseTracePrescaler(std::size_t third) {
    auto value = ReadHex(text_, third + 1);
    if (!value) return;
    switch (At(text_, third)) {
      case 'S':
        o_.swoPrescaler = static_cast<uint16_t>(*value);
        break;
      case 'T':
        o_.timestampPrescaler = static_cast<uint8_t>(*value);
        break;
      case 'C':
        o_.pcSamplePrescaler = static_cast<uint8_t>(*value);
        break;
      default:
        break;
    }
  }

  void ParseItm(std::size_t third) {
    // A value behind any letter other than 'E' or 'P' is read and dropped.
    auto value = ReadHex(text_, third + 1);
    if (!value) return;
    if (At(text_, third) == 'E') o_.itmEnable = *value;
    if (At(text_, third) == 'P') o_.itmPrivilege = *value;
  }

  std::size_t ParseFlash(std::size_t second) {
    // For -FF, -FS, -FL and -FP this position holds the algorithm's index digit rather than the
    // value.
    const std::size_t value = second + 1;
    switch (At(text_, second)) {
      case 'O':
        Decimal(value, o_.flashOptions);
        break;
      case 'D':
        if (auto v = ReadHex(text_, value)) o_.algoRamStart = *v;
        break;
      case 'C':
        if (auto v = ReadHex(text_, value)) o_.algoRamSize = static_cast<uint16_t>(*v);
        break;
      case 'N':
        if (auto v = ReadHex(text_, value)) {
          // Only the low 16 bits are taken, capped at kMaxAlgorithms: "-FN0C" gives 10, not 12.
          o_.algoCount = static_cast<uint16_t>(std::min<uint32_t>(*v & 0xFFFF, kMaxAlgorithms));
        }
        break;
      case 'F':
        ParseAlgoFileName(value);
        break;
      case 'S':
        ParseAlgoNumber(value, &FlashAlgoEntry::start);
        break;
      case 'L':
        ParseAlgoNumber(value, &FlashAlgoEntry::size);
        break;
      case 'P':
        // second - 1 is the letter behind the '-', so on failure scanning resumes just as for the
        // other options.
        return ParseAlgoPath(value, second - 1);
      default:
        break;
    }
    return second - 1;
  }

  void ParseAlgoFileName(std::size_t indexPos) {
    auto index = AlgoIndex(At(text_, indexPos));
    const std::size_t start = indexPos + 1;
    // The index is a single digit, so it always lies within the ten entries. A space right behind
    // the digit means an empty name, which is ignored.
    if (!index || start >= text_.size() || text_[start] == ' ') return;
    const std::size_t end = std::min(text_.find(' ', start), text_.size());
    o_.algorithms[*index].fileName = Cut(text_.substr(start, end - start), kAlgoFileNameLength);
  }

  void ParseAlgoNumber(std::size_t indexPos, uint32_t FlashAlgoEntry::*field) {
    auto index = AlgoIndex(At(text_, indexPos));
    auto value = ReadHex(text_, indexPos + 1);
    // The member pointer selects start or size, so one routine serves both -FS and -FL.
    if (index && value) o_.algorithms[*index].*field = *value;
  }

  // -FPc(path): resumes behind the closing parenthesis.
  std::size_t ParseAlgoPath(std::size_t indexPos, std::size_t letter) {
    auto index = AlgoIndex(At(text_, indexPos));
    // The path must be in parentheses. Without '(' or a closing ')', nothing is stored and
    // scanning resumes at the letter.
    if (!index || At(text_, indexPos + 1) != '(') return letter;
    const std::size_t start = indexPos + 2;
    const std::size_t close = text_.find(')', start);
    if (close == Text::npos) return letter;
    FlashAlgoEntry& entry = o_.algorithms[*index];
    entry.path = Cut(text_.substr(start, close - start), kAlgoPathLength);
    // The file name and description come from the path and overwrite an earlier -FF name; a later
    // -FF overrides them again. The description drops everything from the last '.', or keeps the
    // whole name when there is no dot.
    const std::string name = platform::FileName(entry.path);
    entry.fileName = Cut(name, kAlgoFileNameLength);
    entry.description = Cut(Text(name).substr(0, name.rfind('.')), kAlgoDescriptionLength);
    return close + 1;
  }

  Text text_;
  DriverOptions& o_;
};

}  // namespace

DriverOptions ParseOptions(std::string_view path, std::string_view text,
                           const AgProjectRecord* project) {
  // Defaults come first, so every option absent from the string keeps its default or the project's
  // RAM.
  DriverOptions options = DefaultOptions(project);
  const std::size_t separator = platform::LastSeparator(path);
  // The directory keeps its trailing separator. A path without a separator leaves it empty.
  if (separator != std::string_view::npos) options.driverDirectory = path.substr(0, separator + 1);
  OptionsParser(text, options).Run();
  return options;
}

}  // namespace nvkit::nvprobe
