// One RollGen run: from the command line to the BIN file, its checksum and, by mode, the
// rolling-code generator or the bit-text images.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nvkit::rollgen {

enum ExitCode : int {
  kExitSuccess = 0,
  kExitFailed = 1,  // the run ended on one of its failure lines or messages
  kExitUsage = 2,   // not 3 to 6 words on the command line; nothing is printed
};

struct Arguments {
  std::string chip;
  std::string hexPath;
  std::string mode;  // "" when omitted
  std::optional<std::string> binName;
  std::optional<std::string> binFolder;
};

// `words` is the whole command line, program name first. Nothing unless it has 3 to 6 words.
std::optional<Arguments> TakeArguments(const std::vector<std::string>& words);

struct RunPlace {
  std::string programFolder;  // where Hex_RomSize.ini and the generators are
  std::ostream& out;          // the printed lines
  std::ostream& err;          // reasons for failures the printed lines do not cover
};

int RunRollGen(const std::vector<std::string>& words, const RunPlace& place);

}  // namespace nvkit::rollgen
