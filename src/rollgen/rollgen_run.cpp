/*
 * Drives one conversion from the command-line words to the output files. TakeArguments checks the
 * word count and names the positions. Run then carries out its steps in a fixed order, each
 * storing what the next step needs: first the ROM size, then the mode and image, then the output
 * paths. A step that fails prints its line on out or its reason on err and ends the chain, so
 * later steps may rely on the fields that earlier steps set.
 */
#include "rollgen/rollgen_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <span>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "rollgen/bin_checksum.h"
#include "rollgen/bin_paths.h"
#include "rollgen/file_io.h"
#include "rollgen/generator_launch.h"
#include "rollgen/hex_image.h"
#include "rollgen/messages.h"
#include "rollgen/mode.h"
#include "rollgen/rom_size_table.h"
#include "rollgen/text_image.h"
#include "rollgen/word_size.h"

namespace nvkit::rollgen {

namespace {

constexpr std::size_t kFewestWords = 3;
constexpr std::size_t kMostWords = 6;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The steps in their fixed order; each returns false when the run ends there.
class Run {
 public:
  // wordSize_ is computed from args_.chip in the initializer list, which works only because args_
  // is declared before it.
  Run(Arguments arguments, const RunPlace& place)
      : args_(std::move(arguments)),
        place_(place),
        iniPath_(platform::JoinPath(place.programFolder, kRomSizeIniName)),
        wordSize_(WordSizeOfChip(args_.chip)) {}

  // A failed launch of the rolling-code generator decides the exit code even when the files were
  // written. If WriteBin fails, WriteTextImages is not run.
  int Execute() {
    if (!(FindHexFile() && ReadRomSizeEntry() && LoadImage() && PlanOutput())) return kExitFailed;
    // A generator that cannot start must not cost the user the image: the BIN is written in
    // its place in the order, and the failed start is reported after it.
    const std::string launchFailure = StartGenerator();
    const bool written = WriteBin() && WriteTextImages();
    if (!launchFailure.empty()) {
      EndWithReason(launchFailure);
      return kExitFailed;
    }
    return written ? kExitSuccess : kExitFailed;
  }

 private:
  // Returns true so a step can end with its printed line. The flush keeps these lines in order
  // with the err output.
  bool Print(std::string_view line) {
    place_.out << line;
    place_.out.flush();
    return true;
  }
  bool EndWithLine(std::string_view line) {
    Print(line);
    return false;
  }
  // Flushes out before writing to err, so on a shared terminal the reason follows any line already
  // printed.
  bool EndWithReason(std::string_view reason) {
    place_.out.flush();
    place_.err << "RollGen: " << reason << '\n';
    place_.err.flush();
    return false;
  }

  // A filesystem error counts as a missing file; that case shows only the message box and prints
  // nothing. The version line comes before the ROM size check and is empty after the equals sign
  // when the INI lacks it.
  bool FindHexFile() {
    std::error_code error;
    if (!std::filesystem::exists(args_.hexPath, error)) {
      platform::MessageBox(kHexMissingText, kHexMissingCaption,
                           platform::MB_OK | platform::MB_ICONERROR);
      return false;
    }
    return Print(ConverterVersionLine(ConverterVersion(iniPath_)));
  }

  bool ReadRomSizeEntry() {
    romSize_ = ReadRomSize(iniPath_, args_.chip);
    // Zero covers both an absent entry and text with no leading hex digit. The upper bound matters
    // because RomBytes takes that many bytes from the 65,536-byte image.
    if (romSize_.bytes == 0) return EndWithLine(RomSizeMissingLine(args_.chip));
    if (romSize_.bytes > kImageSize) {
      return EndWithReason(
          fmt::format("RomSize {} of {} in {} is above the {}-byte ROM image; nothing was written",
                      romSize_.text, args_.chip, iniPath_, kImageSize));
    }
    return true;
  }

  bool LoadImage() {
    // The mode is parsed here because its fill byte is needed before the image is built.
    const std::optional<Mode> mode = ParseMode(args_.mode);
    if (!mode) return EndWithLine(UnknownModeLine(args_.mode));
    mode_ = *mode;
    const FileBytes file = ReadFileBytes(args_.hexPath);
    if (!file.bytes) {
      return EndWithReason(
          fmt::format("cannot read hex file \"{}\": {}", args_.hexPath, file.error));
    }
    image_ = LoadHexImage(*file.bytes, mode_.fillByte);
    if (!image_.error.empty()) {
      return EndWithReason(fmt::format("hex file \"{}\" {}", args_.hexPath, image_.error));
    }
    // Only the start address of the last data record read is compared. With RomSize 2000, a last
    // record at 0x1F00 passes and one at 0x2100 ends the run.
    if (image_.lastDataAddress && *image_.lastDataAddress > romSize_.bytes) {
      return EndWithLine(kHexTooLargeLine);
    }
    return true;
  }

  bool PlanOutput() {
    paths_ = PlanBinPaths(args_.hexPath, args_.binName, args_.binFolder);
    std::error_code error;
    // The folder is checked only when PlanBinPaths gives one; an error while checking counts as
    // missing.
    if (paths_.binFolder && !std::filesystem::is_directory(*paths_.binFolder, error)) {
      return EndWithLine(kBinFolderMissingLine);
    }
    return true;
  }

  // What kept the rolling-code generator from starting, or "" (also when the mode has none).
  std::string StartGenerator() {
    if (mode_.extra != Extra::RollingCode) return {};
    const std::optional<std::string> generator = FindGenerator(place_.programFolder, wordSize_);
    if (!generator) {
      return fmt::format(
          "rolling code generator \"{}\" not found in \"{}\" (looked for \"{}\"); start it "
          "yourself with the INI files",
          GeneratorTitle(wordSize_), place_.programFolder,
          platform::JoinPath(place_.programFolder, GeneratorTitle(wordSize_)));
    }
    // The RomSize text is passed on as written in the INI, for example "8000", not as the parsed
    // number.
    return StartDetached(*generator, {paths_.firstIni, paths_.secondIni, romSize_.text});
  }

  std::span<const uint8_t> RomBytes() const {
    return std::span<const uint8_t>(image_.bytes).first(romSize_.bytes);
  }

  bool WriteOutputFile(const std::string& path, std::string_view bytes) {
    const std::string failure = WriteFileBytes(path, bytes);
    // The || reports a failed write and then turns it into EndWithReason's false.
    return failure.empty() || EndWithReason(fmt::format("cannot write \"{}\": {}", path, failure));
  }

  bool WriteBin() {
    // A case-blind substring test on the whole path: "FW.Hex" passes, and so does any path with
    // ".hex" anywhere in it.
    if (LowerCase(args_.hexPath).find(".hex") == std::string::npos) {
      return EndWithReason(
          fmt::format("no BIN file written: the hex file name \"{}\" does not contain \".hex\"",
                      args_.hexPath));
    }
    const std::span<const uint8_t> rom = RomBytes();
    const std::string_view bytes(reinterpret_cast<const char*>(rom.data()), rom.size());
    if (!WriteOutputFile(paths_.binPath, bytes)) return false;
    // In the RW modes the printed checksum comes from the .RED file instead, in WriteTextImages.
    if (mode_.extra == Extra::TextImages) return true;
    return Print(CheckSumLine(BinChecksum(image_.bytes, romSize_.bytes, wordSize_)));
  }

  bool WriteTextImages() {
    if (mode_.extra != Extra::TextImages) return true;
    const std::string records = FormatTextImage(RomBytes(), wordSize_);
    const std::string redPath = ReplaceExtension(args_.hexPath, ".RED");
    if (!WriteOutputFile(ReplaceExtension(args_.hexPath, ".WRT"), records) ||
        !WriteOutputFile(redPath, records)) {
      return false;
    }
    // The sum is taken from the file as read back from disk, so the SUM line and the printed
    // checksum describe what was stored. The .WRT file gets no SUM line.
    const FileBytes readBack = ReadFileBytes(redPath);
    const std::optional<uint16_t> sum =
        readBack.bytes ? SumOfTextImage(*readBack.bytes, wordSize_) : std::nullopt;
    if (!sum) return EndWithReason(fmt::format("cannot read back \"{}\"", redPath));
    const std::string failure = AppendFileBytes(redPath, SumLine(*sum));
    if (!failure.empty()) {
      return EndWithReason(fmt::format("cannot append to \"{}\": {}", redPath, failure));
    }
    return Print(CheckSumLine(*sum));
  }

  Arguments args_;
  const RunPlace& place_;
  std::string iniPath_;
  RomSize romSize_;
  Mode mode_{};
  HexImage image_;
  const WordSize wordSize_;
  BinPaths paths_;
};

std::optional<std::string> WordAt(const std::vector<std::string>& words, std::size_t index) {
  return index < words.size() ? std::optional<std::string>(words[index]) : std::nullopt;
}

}  // namespace

std::optional<Arguments> TakeArguments(const std::vector<std::string>& words) {
  // words[0] is the program name, so 3 to 6 words mean 2 to 5 arguments. "RollGen CHIP a.hex"
  // leaves the mode empty and both BIN overrides unset.
  if (words.size() < kFewestWords || words.size() > kMostWords) return std::nullopt;
  Arguments args;
  args.chip = words[1];
  args.hexPath = words[2];
  args.mode = WordAt(words, 3).value_or("");
  args.binName = WordAt(words, 4);
  args.binFolder = WordAt(words, 5);
  return args;
}

int RunRollGen(const std::vector<std::string>& words, const RunPlace& place) {
  std::optional<Arguments> args = TakeArguments(words);
  if (!args) return kExitUsage;
  return Run(std::move(*args), place).Execute();
}

}  // namespace nvkit::rollgen
