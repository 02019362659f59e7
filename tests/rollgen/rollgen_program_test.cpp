// End to end: the built RollGen program, installed with its Hex_RomSize.ini in a scratch folder
// and run in another scratch folder that holds the hex file under src/ and a bins/ folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "nvkit/fixtures_paths.h"
#include "test_support.h"

namespace nvkit::rollgen {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Outputs = std::map<std::string, std::string>;  // work-relative path -> expected/ file

// Longest wait, in milliseconds, for the generator the test installs to write its record after
// RollGen has exited.
constexpr int kRecordBoundMs = 20000;
// First line on standard output in each run that gets past finding the hex file; HexMissing stops
// before that point and prints nothing on standard output.
const std::string kVersionLine = "HexConvertVer = 2.10\n";
// Names RollGen looks for beside itself, bare or with .exe, to start the rolling code generator;
// the missing-generator cases show the path looked at is in the install folder.
const std::string kEightBitGenerator = "Norvane NVE500 MCU Rolling Code Generator";
const std::string kThirtyTwoBitGenerator = "Norvane 32-bit MCU Rolling Code Generator";

// Two scratch folders: install_ holds the copied RollGen and Hex_RomSize.ini side by side, and
// work_ is the folder each run starts in, so relative paths such as src/fw.hex resolve there.
class RollGenProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyFile(NVKIT_ROLLGEN_PROGRAM, Program());
    // The copy is given owner read, write and execute so it can be run, whatever permissions
    // copying left it with.
    fs::permissions(Program(), fs::perms::owner_all);
    // The chip table RollGen reads from its own folder; chips the cases name, such as NVQ8EDGE,
    // get their ROM size from it.
    test::CopyFile(test::DataFile("Hex_RomSize.ini"), install_ / "Hex_RomSize.ini");
    fs::create_directories(work_ / "src");
    // bins/ must exist for the cases that send the BIN there; a missing folder is its own failure
    // case.
    fs::create_directories(work_ / "bins");
  }

  std::string Program() const { return install_ / "RollGen"; }
  // Copies a fixture from the test data into the work folder under the given relative path.
  void PlaceHex(const std::string& fixture, const std::string& as) {
    test::CopyFile(test::DataFile(fixture), work_ / as);
  }
  // Runs the installed copy with the work folder as its current folder and returns the exit code,
  // standard output and standard error.
  test::ProgramResult Run(const Words& arguments) {
    return test::RunProgram(Program(), arguments, work_.path());
  }
  // Every file under the work folder, relative to it; comparing this set before and after a run
  // shows exactly what the run created.
  std::set<std::string> WorkFiles() const { return test::FilesUnder(work_.path()); }

  test::ScratchFolder install_;
  test::ScratchFolder work_;
};

// ---- Runs that convert ----

struct ConversionCase {
  const char* name;
  const char* hexFixture;  // placed as src/fw.hex
  Words arguments;
  // Exact standard output expected.
  std::string out;
  // Each file the run must write, mapped to the expected/ fixture it must equal byte for byte.
  Outputs outputs;
  std::string generator = {};        // stand-in installed under this name beside RollGen
  std::string generatorRecord = {};  // what the stand-in must record
};

class RollGenConverts : public RollGenProgram,
                        public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(RollGenConverts, WritesExactlyTheExpectedFiles) {
  const ConversionCase& c = GetParam();
  PlaceHex(c.hexFixture, "src/fw.hex");
  // The release file is made before the run, so the generator records at once instead of blocking.
  if (!c.generator.empty()) {
    test::InstallStandInGenerator(install_.path(), c.generator);
    test::WriteBytes(install_ / "release", "");
  }

  const test::ProgramResult result = Run(c.arguments);

  // Standard error is shown on a failure here, and below it must be empty on success.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, "");
  // The hex file plus the listed outputs must make up the whole work folder: nothing else is
  // written, not even the INI paths handed to the generator.
  std::set<std::string> expectedFiles{"src/fw.hex"};
  for (const auto& [path, fixture] : c.outputs) {
    expectedFiles.insert(path);
    EXPECT_EQ(test::ReadBytes(work_ / path), test::ReadBytes(test::DataFile("expected/" + fixture)))
        << path;
  }
  EXPECT_EQ(WorkFiles(), expectedFiles);
  if (!c.generator.empty()) {
    // The generator is started detached, so its record may appear only after RollGen has exited;
    // the test waits for it.
    EXPECT_EQ(test::WaitForFile(install_ / "generator-args", kRecordBoundMs), c.generatorRecord);
  }
}

// Expected record of a released generator whose output went to /dev/null and that got three
// arguments: the hex file's INI, the second INI (empty when there is none) and the ROM size text.
std::string Record(const std::string& firstIni, const std::string& secondIni,
                   const std::string& romSize) {
  return "released\nstdout=/dev/null\ncount=3\n[" + firstIni + "]\n[" + secondIni + "]\n[" +
         romSize + "]\n";
}

// Checksum lines for small.hex by word size and fill; the BIN bytes themselves do not depend on
// word size, since small_00.BIN and small_FF.BIN serve both.
const std::string kSmall8Zero = kVersionLine + "CheckSum = 0x0150\n";
const std::string kSmall8FF = kVersionLine + "CheckSum = 0x0B46\n";
const std::string kSmall32Zero = kVersionLine + "CheckSum = 0x67E9\n";
const std::string kSmall32FF = kVersionLine + "CheckSum = 0x67E4\n";

INSTANTIATE_TEST_SUITE_P(ModesAndWordSizes, RollGenConverts,
                         ::testing::Values(ConversionCase{"ModeOmittedFillsFF",
                                                          "small.hex",
                                                          {"NVQ8A100", "src/fw.hex"},
                                                          kSmall8FF,
                                                          {{"src/fw.BIN", "small_FF.BIN"}}},
                                           ConversionCase{"ModeZero",
                                                          "small.hex",
                                                          {"NVQ8A100", "src/fw.hex", "0"},
                                                          kSmall8Zero,
                                                          {{"src/fw.BIN", "small_00.BIN"}}},
                                           ConversionCase{"ModeLowerF",
                                                          "small.hex",
                                                          {"NVQ8A100", "src/fw.hex", "f"},
                                                          kSmall8FF,
                                                          {{"src/fw.BIN", "small_FF.BIN"}}},
                                           ConversionCase{"LowerCaseNvq8IsEightBit",
                                                          "small.hex",
                                                          {"nvq8a100", "src/fw.hex", "0"},
                                                          kSmall8Zero,
                                                          {{"src/fw.BIN", "small_00.BIN"}}},
                                           ConversionCase{"QtxIsEightBit",
                                                          "small.hex",
                                                          {"QTX200", "src/fw.hex", "0"},
                                                          kSmall8Zero,
                                                          {{"src/fw.BIN", "small_00.BIN"}}},
                                           ConversionCase{"ThirtyTwoBitZero",
                                                          "small.hex",
                                                          {"NVM0001", "src/fw.hex", "0"},
                                                          kSmall32Zero,
                                                          {{"src/fw.BIN", "small_00.BIN"}}},
                                           ConversionCase{"ThirtyTwoBitFF",
                                                          "small.hex",
                                                          {"NVM0001", "src/fw.hex", "F"},
                                                          kSmall32FF,
                                                          {{"src/fw.BIN", "small_FF.BIN"}}},
                                           ConversionCase{"TextImagesEightBitA501",
                                                          "tiny.hex",
                                                          {"NVQ8TINY", "src/fw.hex", "0RW"},
                                                          kVersionLine + "CheckSum = 0x00A6\n",
                                                          {{"src/fw.BIN", "tiny_00.BIN"},
                                                           {"src/fw.WRT", "tiny_8bit.WRT"},
                                                           {"src/fw.RED", "tiny_8bit.RED"}}},
                                           ConversionCase{"TextImagesThirtyTwoBit",
                                                          "small.hex",
                                                          {"NVM0001", "src/fw.hex", "frw"},
                                                          kSmall32FF,
                                                          {{"src/fw.BIN", "small_FF.BIN"},
                                                           {"src/fw.WRT", "small_32bit_FF.WRT"},
                                                           {"src/fw.RED", "small_32bit_FF.RED"}}},
                                           ConversionCase{"TextImagesSumFF",
                                                          "eof_only.hex",
                                                          {"NVQ8ONE", "src/fw.hex", "FRW"},
                                                          kVersionLine + "CheckSum = 0x00FF\n",
                                                          {{"src/fw.BIN", "eof_only_FF.BIN"},
                                                           {"src/fw.WRT", "eof_only_8bit_FF.WRT"},
                                                           {"src/fw.RED", "eof_only_8bit_FF.RED"}}},
                                           ConversionCase{"TextImagesSum1A2B",
                                                          "word1a2b.hex",
                                                          {"NVMWORD", "src/fw.hex", "0rw"},
                                                          kVersionLine + "CheckSum = 0x1A2B\n",
                                                          {{"src/fw.BIN", "word1a2b_00.BIN"},
                                                           {"src/fw.WRT", "word1a2b_32bit.WRT"},
                                                           {"src/fw.RED", "word1a2b_32bit.RED"}}},
                                           ConversionCase{
                                               "TextImagesStayBesideTheHexFile",
                                               "tiny.hex",
                                               {"NVQ8TINY", "src/fw.hex", "0RW", "out", "bins/"},
                                               kVersionLine + "CheckSum = 0x00A6\n",
                                               {{"bins/out.BIN", "tiny_00.BIN"},
                                                {"src/fw.WRT", "tiny_8bit.WRT"},
                                                {"src/fw.RED", "tiny_8bit.RED"}}}),
                         test::CaseName{});

// BIN name and folder as in PlanBinPaths: NULL in any case means absent, and a name alone puts the
// BIN beside the hex file in src/. A folder without a trailing separator is joined as it is,
// giving binsout.BIN in the work folder itself.
INSTANTIATE_TEST_SUITE_P(
    BinPaths, RollGenConverts,
    ::testing::Values(ConversionCase{"FiveWordsNameNull",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "NULL"},
                                     kSmall8Zero,
                                     {{"src/fw.BIN", "small_00.BIN"}}},
                      ConversionCase{"FiveWordsName",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "out"},
                                     kSmall8Zero,
                                     {{"src/out.BIN", "small_00.BIN"}}},
                      ConversionCase{"SixWordsBothNull",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "null", "NULL"},
                                     kSmall8Zero,
                                     {{"src/fw.BIN", "small_00.BIN"}}},
                      ConversionCase{"SixWordsFolderNull",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "out", "Null"},
                                     kSmall8Zero,
                                     {{"src/out.BIN", "small_00.BIN"}}},
                      ConversionCase{"SixWordsFolder",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "out", "bins/"},
                                     kSmall8Zero,
                                     {{"bins/out.BIN", "small_00.BIN"}}},
                      ConversionCase{"SixWordsFolderNameNull",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "NULL", "bins/"},
                                     kSmall8Zero,
                                     {{"bins/fw.BIN", "small_00.BIN"}}},
                      ConversionCase{"SixWordsFolderWithoutSeparator",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0", "out", "bins"},
                                     kSmall8Zero,
                                     {{"binsout.BIN", "small_00.BIN"}}}),
    test::CaseName{});

// RC modes: the generator must record its arguments. The ROM size is handed on as the table's
// text, 10 for the 8-bit chip and 0010 for NVM0001. The second INI follows the BIN name and folder
// and is empty when both are absent, and a generator named with .exe is found too.
INSTANTIATE_TEST_SUITE_P(
    Generator, RollGenConverts,
    ::testing::Values(ConversionCase{"EightBitNoSecondIni",
                                     "small.hex",
                                     {"NVQ8A100", "src/fw.hex", "0RC"},
                                     kSmall8Zero,
                                     {{"src/fw.BIN", "small_00.BIN"}},
                                     kEightBitGenerator,
                                     Record("src/fw.INI", "", "10")},
                      ConversionCase{"ThirtyTwoBitRomSizeAsRead",
                                     "small.hex",
                                     {"NVM0001", "src/fw.hex", "FRC", "out"},
                                     kSmall32FF,
                                     {{"src/out.BIN", "small_FF.BIN"}},
                                     kThirtyTwoBitGenerator,
                                     Record("src/fw.INI", "src/out.INI", "0010")},
                      ConversionCase{"ExeNameAndBinFolder",
                                     "small.hex",
                                     {"nvq8a100", "src/fw.hex", "frc", "NULL", "bins/"},
                                     kSmall8FF,
                                     {{"bins/fw.BIN", "small_FF.BIN"}},
                                     kEightBitGenerator + ".exe",
                                     Record("src/fw.INI", "bins/fw.INI", "10")},
                      ConversionCase{"NamedBinFolderNull",
                                     "small.hex",
                                     {"QTX200", "src/fw.hex", "0rc", "out", "NULL"},
                                     kSmall8Zero,
                                     {{"src/out.BIN", "small_00.BIN"}},
                                     kEightBitGenerator,
                                     Record("src/fw.INI", "src/out.INI", "10")}),
    test::CaseName{});

// ---- ROM size limits ----

struct RomSizeCase {
  const char* name;
  const char* chip;
  const char* hexFixture;
  int exitCode;
  std::string out;
  std::uintmax_t binSize;  // 0: no BIN written
};

class RollGenRomSize : public RollGenProgram, public ::testing::WithParamInterface<RomSizeCase> {};

TEST_P(RollGenRomSize, ComparesTheLastRecordAndTheImageLimit) {
  const RomSizeCase& c = GetParam();
  PlaceHex(c.hexFixture, "src/fw.hex");
  const test::ProgramResult result = Run({c.chip, "src/fw.hex", "F"});
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  EXPECT_EQ(result.out, c.out);
  std::error_code error;
  // file_size with an error_code returns static_cast<uintmax_t>(-1) when the file cannot be read,
  // so a binSize of 0 demands that no BIN exists.
  EXPECT_EQ(fs::file_size(work_ / "src/fw.BIN", error),
            c.binSize == 0 ? static_cast<std::uintmax_t>(-1) : c.binSize);
}

// A last data record at 0x2000 passes for NVQ8EDGE with a BIN of 0x2000 bytes, while one at 0x2001
// fails with the message and no BIN. NVQ8FULL yields the whole 0x10000-byte image, and NVQ8HUGE,
// whose size is above the image, is refused after the version line.
INSTANTIATE_TEST_SUITE_P(
    Limits, RollGenRomSize,
    ::testing::Values(RomSizeCase{"LastRecordAtRomSizePasses", "NVQ8EDGE", "at2000.hex", 0,
                                  kVersionLine + "CheckSum = 0xDF56\n", 0x2000},
                      RomSizeCase{"LastRecordOneAboveFails", "NVQ8EDGE", "at2001.hex", 1,
                                  kVersionLine + "Real Chip ROM Size is less than Hex File !\n", 0},
                      RomSizeCase{"WholeImage", "NVQ8FULL", "small.hex", 0,
                                  kVersionLine + "CheckSum = 0xFB56\n", 0x10000},
                      RomSizeCase{"AboveTheImageRefused", "NVQ8HUGE", "small.hex", 1, kVersionLine,
                                  0}),
    test::CaseName{});

// ---- Runs that end early ----

struct FailureCase {
  const char* name;
  const char* hexFixture;
  // Path in the work folder that the fixture is copied to.
  const char* hexPlacedAs;
  Words arguments;
  int exitCode;
  std::string out;
  std::string errContains;  // "" means nothing on standard error
};

class RollGenEndsEarly : public RollGenProgram,
                         public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RollGenEndsEarly, PrintsItsLineAndWritesNothing) {
  const FailureCase& c = GetParam();
  PlaceHex(c.hexFixture, c.hexPlacedAs);
  // Snapshot taken before the run; the run must leave the work folder exactly as it was.
  const std::set<std::string> before = WorkFiles();

  const test::ProgramResult result = Run(c.arguments);

  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_EQ(result.out, c.out);
  if (c.errContains.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    // errContains only has to appear somewhere in standard error, so a message whose tail names a
    // scratch path can be matched by its start.
    EXPECT_NE(result.err.find(c.errContains), std::string::npos) << result.err;
  }
  EXPECT_EQ(WorkFiles(), before);
}

// The order of checks shows in these cases. ZEROCHIP with mode X reports the ROM size, so the
// table is consulted before the mode word. A missing hex file stops before the version line, and a
// directory passes the existence check but cannot be read. A folder that is a regular file counts
// as missing, and a name without .hex writes no BIN. Zero, one or six arguments end with exit 2
// and no output.
INSTANTIATE_TEST_SUITE_P(
    Failures, RollGenEndsEarly,
    ::testing::Values(
        FailureCase{"UnknownMode",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8A100", "src/fw.hex", "X"},
                    1,
                    kVersionLine + "No X, Please write 0\xE3\x80\x81"
                                   "F\xE3\x80\x81"
                                   "FRC\xE3\x80\x81"
                                   "0RC\xE3\x80\x81"
                                   "FRW OR 0RW !!\n",
                    ""},
        FailureCase{"UnknownModeTextImages",
                    "small.hex",
                    "src/fw.hex",
                    {"NVM0001", "src/fw.hex", "frwx", "out", "bins/"},
                    1,
                    kVersionLine + "No frwx, Please write 0\xE3\x80\x81"
                                   "F\xE3\x80\x81"
                                   "FRC\xE3\x80\x81"
                                   "0RC\xE3\x80\x81"
                                   "FRW OR 0RW !!\n",
                    ""},
        FailureCase{"RomSizeMissing",
                    "small.hex",
                    "src/fw.hex",
                    {"NOCHIP", "src/fw.hex", "0"},
                    1,
                    kVersionLine + "Hex File.ini no set NOCHIP RomSize\n",
                    ""},
        FailureCase{"RomSizeZero",
                    "small.hex",
                    "src/fw.hex",
                    {"ZEROCHIP", "src/fw.hex", "X"},
                    1,
                    kVersionLine + "Hex File.ini no set ZEROCHIP RomSize\n",
                    ""},
        FailureCase{"RomSizeAboveImage",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8HUGE", "src/fw.hex", "0"},
                    1,
                    kVersionLine,
                    "RomSize 10001 of NVQ8HUGE in "},
        FailureCase{"HexMissing",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8A100", "src/none.hex", "0"},
                    1,
                    "",
                    "ERROR: Hex file is not exist!!\n"},
        FailureCase{"HexUnreadable",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8A100", "src", "0"},
                    1,
                    kVersionLine,
                    "RollGen: cannot read hex file \"src\": not a regular file (a directory)\n"},
        FailureCase{
            "HexMalformed",
            "bad_digit.hex",
            "src/fw.hex",
            {"NVQ8A100", "src/fw.hex", "0"},
            1,
            kVersionLine,
            "RollGen: hex file \"src/fw.hex\" line 2: data record does not hold its 2 bytes in "
            "hex digits\n"},
        FailureCase{"BinFolderMissing",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8A100", "src/fw.hex", "0", "out", "nope/"},
                    1,
                    kVersionLine + "BinFilePath is not exist!!\n",
                    ""},
        FailureCase{"BinFolderIsAFile",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8A100", "src/fw.hex", "0", "NULL", "src/fw.hex"},
                    1,
                    kVersionLine + "BinFilePath is not exist!!\n",
                    ""},
        FailureCase{"NameWithoutDotHex",
                    "small.hex",
                    "src/fw.ihx",
                    {"NVQ8A100", "src/fw.ihx", "0"},
                    1,
                    kVersionLine,
                    "RollGen: no BIN file written: the hex file name \"src/fw.ihx\" does not "
                    "contain \".hex\"\n"},
        FailureCase{"NoArguments", "small.hex", "src/fw.hex", {}, 2, "", ""},
        FailureCase{"OneArgument", "small.hex", "src/fw.hex", {"NVQ8A100"}, 2, "", ""},
        FailureCase{"SixArguments",
                    "small.hex",
                    "src/fw.hex",
                    {"NVQ8A100", "src/fw.hex", "0", "out", "bins/", "extra"},
                    2,
                    "",
                    ""}),
    test::CaseName{});

struct MissingGeneratorCase {
  const char* name;
  Words arguments;
  std::string out;
  std::string bin;      // written, relative to the work folder
  std::string fixture;  // its expected bytes
  // Title whose absence is reported; the run looks for it beside RollGen in install_.
  std::string generator;
};

class RollGenWithoutGenerator : public RollGenProgram,
                                public ::testing::WithParamInterface<MissingGeneratorCase> {};

// The user keeps the image: the BIN is written as in a run whose generator starts, then the
// failed start is reported with the path looked at, and the run fails.
TEST_P(RollGenWithoutGenerator, WritesTheBinThenReportsTheFailedStart) {
  const MissingGeneratorCase& c = GetParam();
  // No generator is installed, so the start must fail.
  PlaceHex("small.hex", "src/fw.hex");

  const test::ProgramResult result = Run(c.arguments);

  // Exit 1 even though the BIN was written and the checksum line printed.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(test::ReadBytes(work_ / c.bin), test::ReadBytes(test::DataFile("expected/" + c.fixture)));
  // The reported path is the install folder joined with the title, so the lookup is beside RollGen
  // and not in the work folder.
  const std::string path = install_ / c.generator;
  EXPECT_NE(result.err.find("RollGen: rolling code generator \"" + c.generator + "\" not found"),
            std::string::npos)
      << result.err;
  // The path appears in parentheses in the same message, after the title.
  EXPECT_NE(result.err.find("(looked for \"" + path + "\")"), std::string::npos) << result.err;
}

// One 8-bit and one 32-bit run, each looking for its own title.
INSTANTIATE_TEST_SUITE_P(
    Modes, RollGenWithoutGenerator,
    ::testing::Values(MissingGeneratorCase{"ZeroFill",
                                           {"NVQ8A100", "src/fw.hex", "0RC"},
                                           kSmall8Zero,
                                           "src/fw.BIN",
                                           "small_00.BIN",
                                           kEightBitGenerator},
                      MissingGeneratorCase{"FfFillThirtyTwoBit",
                                           {"NVM0001", "src/fw.hex", "FRC", "out"},
                                           kSmall32FF,
                                           "src/out.BIN",
                                           "small_FF.BIN",
                                           kThirtyTwoBitGenerator}),
    test::CaseName{});

TEST_F(RollGenProgram, AnExistingBinIsReplaced) {
  PlaceHex("small.hex", "src/fw.hex");
  // A 100-byte file of x stands where the BIN goes; after the run the file must hold exactly the
  // expected bytes.
  test::WriteBytes(work_ / "src/fw.BIN", std::string(100, 'x'));
  ASSERT_EQ(Run({"NVQ8A100", "src/fw.hex", "0"}).exitCode, 0);
  EXPECT_EQ(test::ReadBytes(work_ / "src/fw.BIN"),
            test::ReadBytes(test::DataFile("expected/small_00.BIN")));
}

TEST_F(RollGenProgram, HelpIsAManualPage) {
  for (const char* word : {"--help", "-h"}) {
    // A single help word exits 0, whereas any other single argument exits 2.
    const test::ProgramResult result = Run({word});
    EXPECT_EQ(result.exitCode, 0) << word;
    // rfind with start 0 can only match at the beginning, so the output must open with the NAME
    // section.
    EXPECT_EQ(result.out.rfind("NAME\n       RollGen - ", 0), 0U) << result.out;
    for (const char* section : {"\nSYNOPSIS\n", "\nARGUMENTS\n", "\nFILES\n", "\nEXIT STATUS\n"}) {
      EXPECT_NE(result.out.find(section), std::string::npos) << section;
    }
  }
}

// The kit's own tools: SDCC writes data records of up to 32 bytes, and the RollGen of the build
// finds the table of the kit's chips beside itself.
TEST_F(RollGenProgram, ConvertsWhatTheKitsCompilersWrite) {
  test::CopyFile(NVKIT_FIXTURE_MCS51_COUNTER, work_ / "src/counter.hex");
  // Only two arguments, so the mode is omitted and the image is filled with 0xFF.
  const test::ProgramResult sdcc = Run({"NVQ8EDGE", "src/counter.hex"});
  EXPECT_EQ(sdcc.exitCode, 0) << sdcc.out << sdcc.err;
  // The long SDCC records must not draw any complaint about a data record.
  EXPECT_EQ(sdcc.err.find("data record of"), std::string::npos) << sdcc.err;

  test::CopyFile(NVKIT_FIXTURE_FIRMWARE_HEX, work_ / "src/blinky.hex");
  // Runs the build's own RollGen rather than the copy, so it reads the chip table beside the build
  // program, which has to know NVM31x.
  const test::ProgramResult shipped =
      test::RunProgram(NVKIT_ROLLGEN_PROGRAM, {"NVM31x", "src/blinky.hex"}, work_.path());
  EXPECT_EQ(shipped.exitCode, 0) << shipped.out << shipped.err;
  // Only the presence of a checksum line is checked, since the sum depends on the firmware
  // fixture's contents.
  EXPECT_NE(shipped.out.find("CheckSum = 0x"), std::string::npos) << shipped.out;
}

}  // namespace
}  // namespace nvkit::rollgen
