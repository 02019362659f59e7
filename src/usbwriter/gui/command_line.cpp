/*
 * Parses the GUI's command line with CLI11 before any window exists and checks the chip name and
 * file. Unknown chip names get a suggestion: the listed name within two case-insensitive edits of
 * it, found by an edit distance over one row.
 */
#include "usbwriter/gui/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "usbwriter/chips/chip_tables.h"
#include "usbwriter/chips/shipped_defaults.h"

#ifndef NVKIT_VERSION_TEXT
// Version text used when the build defines none.
#define NVKIT_VERSION_TEXT "0.0.0.0"
#endif

namespace nvkit::usbwriter::gui {

namespace {

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Edits between two names, letter case not counted.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      // Deletion, insertion or substitution, the cheapest kept.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string UnknownChipText(std::string_view name) {
  constexpr std::size_t kNearEnough = 2;
  std::string_view nearest;
  // Starting at 3 means only names within 2 edits are suggested; with equal distances the first
  // name in the table wins.
  std::size_t best = kNearEnough + 1;
  std::string names;
  for (const chips::ChipName& chip : chips::ChipNames()) {
    if (!chip.listed) continue;
    names += (names.empty() ? "" : ", ") + std::string(chip.name);
    const std::size_t distance = Distance(name, chip.name);
    if (distance < best) {
      best = distance;
      nearest = chip.name;
    }
  }
  std::string text = "--chip: \"" + std::string(name) + "\" is not a chip name";
  if (!nearest.empty()) text += "; did you mean " + std::string(nearest) + "?";
  return text + "\nChip names: " + names;
}

std::optional<CommandLine> ReadCommandLine(int argc, const char* const* argv, int& exitCode) {
  CLI::App app{"UsbWriter - program the maker's ISP chips through their USB boot firmware.",
               "UsbWriter"};
  // Arguments CLI11 does not know are allowed, so Qt's own pass through.
  app.allow_extras();
  app.set_version_flag("--version", "UsbWriter " NVKIT_VERSION_TEXT);
  CommandLine line;
  line.password = chips::kShippedIspPassword;
  app.add_option("--screenshot", line.screenshots,
                 "render the main window and each dialog as PNG files into this folder, then exit");
  app.add_option("--password", line.password,
                 "the ISP password filled in at start [default: " + line.password + "]");
  app.add_option("--chip", line.chip, "chip name of the chip-name table, for --file");
  app.add_option("--file", line.file, "image to load at start (.NVF, .hex or .bin)")
      ->needs(app.get_option("--chip"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints help, version or the parse error and returns the exit code for it.
    exitCode = app.exit(error);
    return std::nullopt;
  }
  if (!line.chip.empty() && !chips::FindChipType(line.chip)) {
    std::fprintf(stderr, "UsbWriter: %s\n", UnknownChipText(line.chip).c_str());
    // Exit code 2 for a chip name not found by FindChipType.
    exitCode = 2;
    return std::nullopt;
  }
  std::error_code error;
  // The error_code form does not throw; a missing path or a directory is refused with the same
  // message.
  if (!line.file.empty() && !std::filesystem::is_regular_file(line.file, error)) {
    std::fprintf(stderr, "UsbWriter: --file %s: no such file\n", line.file.c_str());
    exitCode = 2;
    return std::nullopt;
  }
  return line;
}

}  // namespace nvkit::usbwriter::gui
