// nvdebug flash FILE [ADDR]: connect, download an image into flash through the driver's flash
// download (erase, program, verify, reset and run as the options and flags say), disconnect.
// Exits 0 only when the driver reports the download done. The 8051 driver erases, programs and
// verifies by adapter commands as its options word says.
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string_view>
#include <utility>

#include "commands/flash_options_text.h"
#include "commands/flash_options_text51.h"
#include "commands/flash_progress.h"
#include "commands/host_command.h"
#include "commands/image_argument.h"

namespace nvkit::host {
namespace {

struct FlashArguments {
  ImageArgument image;
  FlashChoices choices;
};

// "Unchanged sectors skipped: K of N" from the driver, when smart re-flash ran.
std::string SkippedText(const std::vector<std::string>& lines) {
  static const std::regex kSkipped("Unchanged sectors skipped: ([0-9]+) of ([0-9]+)");
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, kSkipped)) {
      return fmt::format(", {} of {} sectors unchanged and skipped", match[1].str(),
                         match[2].str());
    }
  }
  return "";
}

// The address ranges the driver found no algorithm for ("No Algorithm found for: 00020000H -
// 00031FFFH"), each once although erase and program both name it.
std::set<std::pair<uint32_t, uint32_t>> UncoveredRanges(const std::vector<std::string>& lines) {
  static const std::regex kNoAlgorithm("No Algorithm found for: ([0-9A-F]{8})H - ([0-9A-F]{8})H");
  std::set<std::pair<uint32_t, uint32_t>> ranges;
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_search(line, match, kNoAlgorithm)) {
      ranges.emplace(static_cast<uint32_t>(std::stoul(match[1].str(), nullptr, 16)),
                     static_cast<uint32_t>(std::stoul(match[2].str(), nullptr, 16)));
    }
  }
  return ranges;
}

// The driver's failure: the failed phase's fixed line ("Erase Failed!") with the line after it
// that says what failed where (the session's status may follow them); else its last line.
std::string FailureText(const std::vector<std::string>& lines) {
  constexpr std::ptrdiff_t kTail = 3;
  const auto stop = lines.rbegin() + std::min<std::ptrdiff_t>(kTail, std::ssize(lines));
  for (auto line = lines.rbegin(); line != stop; ++line) {
    if (!line->ends_with("Failed!")) continue;
    const auto detail = line.base();
    return detail == lines.end() ? *line : *line + " " + *detail;
  }
  return lines.empty() ? "the driver reported a failure" : lines.back();
}

// The cause of a failed reset and run after the download ("Reset and run failed: go (0x800A):
// adapter status 0"), or nothing when the start did not fail.
std::optional<std::string> ResetAndRunFailure(const std::vector<std::string>& lines) {
  static constexpr std::string_view kFailed = "Reset and run failed: ";
  for (const std::string& line : lines) {
    if (line.starts_with(kFailed)) return line.substr(kFailed.size());
  }
  return std::nullopt;
}

bool HasLine(const std::vector<std::string>& lines, std::string_view text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// An image only partly in flash: what was written, and which ranges had no algorithm.
int ReportIncomplete(const std::set<std::pair<uint32_t, uint32_t>>& uncovered, uint64_t total,
                     double seconds) {
  uint64_t missing = 0;
  std::string where;
  for (const auto& [first, last] : uncovered) {
    const uint64_t bytes = uint64_t{last} - first + 1;
    missing += bytes;
    where += fmt::format("{}0x{:08X}-0x{:08X} ({} bytes)", where.empty() ? "" : ", ", first, last,
                         bytes);
  }
  const uint64_t written = total > missing ? total - missing : 0;
  fmt::print("Flashed {} of {} bytes in {:.2f} s.\n", written, total, seconds);
  fmt::print(stderr,
             "nvdebug: flash incomplete: no flash algorithm covers {}; those bytes were not "
             "written (add an algorithm for them with --options, or leave them out of the "
             "image)\n",
             where);
  return 1;
}

int Download(IdeSession& session, const image::Image& program) {
  FlashProgress progress(program.TotalBytes(), ::isatty(STDOUT_FILENO) != 0);
  session.SetDownloadRanges(DownloadRangesOf(program));
  session.SetProgressSink([&](const AgProgress& p) { progress.OnProgress(p); });
  session.SetOutputSink([&](std::string_view line) { progress.OnLine(line); });
  const auto started = std::chrono::steady_clock::now();
  const int32_t result = session.FlashDownload();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::set<std::pair<uint32_t, uint32_t>> uncovered = UncoveredRanges(progress.Lines());
  if (!uncovered.empty() && session.SessionClosedMessages() == 0 &&
      progress.Lines().back().starts_with("Partial ")) {
    return ReportIncomplete(uncovered, program.TotalBytes(), seconds);
  }
  if (result != 0 || session.SessionClosedMessages() > 0) {
    const std::vector<std::string>& lines = progress.Lines();
    // The flash holds the image; only the start failed.
    if (const std::optional<std::string> cause = ResetAndRunFailure(lines)) {
      fmt::print(stderr, "nvdebug: {}; reset and run failed: {}\n",
                 HasLine(lines, "Verify OK.") ? "programmed and verified" : "programmed", *cause);
      return 1;
    }
    fmt::print(stderr, "nvdebug: flash failed: {}\n", FailureText(lines));
    return 1;
  }
  const double bytes = static_cast<double>(program.TotalBytes());
  fmt::print("Flashed {} bytes in {:.2f} s ({:.1f} KiB/s){}.\n", program.TotalBytes(), seconds,
             seconds > 0 ? bytes / 1024.0 / seconds : 0.0, SkippedText(progress.Lines()));
  return 0;
}

// The options text of this run in the driver's own dialect; nothing when a choice does not fit
// the driver (the reason printed).
std::optional<std::string> RunOptionsText(const std::string& driverPath, const std::string& base,
                                          const FlashChoices& choices) {
  DriverLibrary driver;
  if (!driver.Load(driverPath)) {
    fmt::print(stderr, "nvdebug: {}\n", driver.Error());
    return std::nullopt;
  }
  std::string error;
  if (driver.Exports().enumUv351 == nullptr) {
    if (choices.erase != "calibration") return FlashRunOptions(base, choices);
    fmt::print(stderr, "nvdebug: only the 8051 driver erases with calibration\n");
    return std::nullopt;
  }
  std::optional<std::string> text = FlashRunOptions51(base, choices, error);
  if (!text) fmt::print(stderr, "nvdebug: {}\n", error);
  return text;
}

int FlashImage(const HostOptions& options, const FlashArguments& arguments) {
  const std::optional<image::Image> read = ReadImageArgument(arguments.image);
  if (!read) return 1;
  const image::Image& program = *read;
  // The flags and the default algorithm hold for this run only: the project keeps its text.
  return RunWithRunOptions(
      options,
      [&](const std::string& driverPath, const std::string& base) {
        return RunOptionsText(driverPath, base, arguments.choices);
      },
      [&](IdeSession& session, const HostOptions&) { return Download(session, program); });
}

}  // namespace

void AddFlashCommand(CLI::App& app, const HostOptions& options) {
  CLI::App* command = app.add_subcommand(
      "flash",
      "Connect, download an image into flash (erase, program, verify and reset-and-run as the "
      "options' -FO word says), and disconnect. FILE is Intel HEX or ELF (by its name or "
      "contents); with ADDR it is a raw binary placed at ADDR. Without an algorithm table in "
      "the options the simulated chip's algorithm (nvfc128.flm in the flash folder beside the "
      "driver's folder) is used");
  auto arguments = std::make_shared<FlashArguments>();
  AddImageArgument(*command, arguments->image);
  command
      ->add_option(
          "--erase", arguments->choices.erase,
          "erase the whole chip, only the sectors the image touches, or nothing (8051: chip, "
          "calibration or none)")
      ->check(CLI::IsMember({"chip", "sectors", "calibration", "none"}));
  command->add_flag("--no-verify", arguments->choices.noVerify, "do not verify");
  command->add_flag("--run", arguments->choices.run, "reset the target and let it run afterwards");
  command->add_flag("--skip-unchanged", arguments->choices.skipUnchanged,
                    "compare each sector's CRC on the target first and leave unchanged sectors "
                    "alone (with sector erase)");
  command->add_flag("--blank-check", arguments->choices.blankCheck,
                    "blank-check each sector before erasing it and leave blank sectors alone "
                    "(with sector erase; by default every touched sector is erased)");
  command->callback(
      [&options, arguments] { throw CLI::RuntimeError(FlashImage(options, *arguments)); });
}

}  // namespace nvkit::host
