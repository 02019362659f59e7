// The flash loader against the cross-built FLM fixtures: what each variant loads as, where its
// functions land, and every malformed or unusable file refused with its reason.
#include "flash/flash_loader.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fake_flash_ports.h"
#include "nvkit/fixtures_paths.h"
#include "platform/file_text.h"

namespace nvkit::test {
namespace {

using nvprobe::kAbsent;

// Base of the algorithm RAM. The fake target covers 0x4000 bytes from here, twice kRamSize, so the
// stack top at kRam + kRamSize lies inside it.
constexpr uint32_t kRam = 0x20000000;
constexpr uint32_t kRamSize = 0x2000;

// Fills only slot 0, covering flash 0..0x20000. The fileName is the path's stem, so
// "dir/nvfc128.flm" gives "nvfc128". A smaller ramSize drives the SmallRam refusal.
nvprobe::DriverOptions OptionsFor(const std::string& path, uint16_t ramSize = kRamSize) {
  nvprobe::DriverOptions options;
  options.algoRamStart = kRam;
  options.algoRamSize = ramSize;
  options.algoCount = 1;
  options.algorithms[0].fileName = std::filesystem::path(path).stem().string();
  options.algorithms[0].path = path;
  options.algorithms[0].start = 0;
  options.algorithms[0].size = 0x20000;
  return options;
}

// Reads the symbol from the file itself, so loader addresses are checked against the symbol table
// independently. Returns kAbsent if the file can't be read or the symbol is missing.
uint32_t SymbolValue(const std::string& path, const char* name) {
  std::string error;
  const auto file = nvprobe::ReadFlmFile(path, error);
  const nvprobe::FlmSymbol* symbol = file ? file->FindSymbol(name) : nullptr;
  return symbol != nullptr ? symbol->value : kAbsent;
}

class FlashLoaderTest : public ::testing::Test {
 protected:
  // Prepares algorithm 0. Returns 0 on success and -1 on refusal.
  int Prepare(const nvprobe::DriverOptions& options) {
    return loader_.PrepareAlgorithm(options, 0);
  }
  // Drops the captions. Used as an assertion message and to compare the box list.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : host_.boxes) texts.push_back(box.text);
    return texts;
  }

  // Declared before loader_, so target_ and host_ are built first and loader_ gets references to
  // live objects.
  RamTarget target_{kRam, 0x4000};
  RecordingHost host_;
  nvprobe::FlashLoader loader_{target_, host_};
};

// Without a prefix, each function sits at kRam plus its symbol value. The stack top is 0x20000000
// + 0x2000 = 0x20002000.
TEST_F(FlashLoaderTest, FullAlgorithmLoadsAtRamStartWithoutPrefix) {
  ASSERT_EQ(Prepare(OptionsFor(NVKIT_FIXTURE_ALGO)), 0) << ::testing::PrintToString(BoxTexts());
  const nvprobe::FlashDevice& device = loader_.Device();
  EXPECT_EQ(device.deviceName, "NV Kit simulated flash 128 KiB");
  EXPECT_EQ(device.deviceSize, 0x20000u);
  EXPECT_EQ(device.pageSize, 0x200u);
  EXPECT_EQ(device.erasedValue, 0xFF);
  EXPECT_EQ(loader_.SectorRegions(), 1u);

  const nvprobe::FlashAlgoInfo& info = loader_.Info();
  const std::string path = NVKIT_FIXTURE_ALGO;
  for (const auto& [name, address] : {std::pair{"Init", info.init},
                                      {"UnInit", info.unInit},
                                      {"EraseChip", info.eraseChip},
                                      {"EraseSector", info.eraseSector},
                                      {"ProgramPage", info.programPage},
                                      {"Verify", info.verify},
                                      {"BlankCheck", info.blankCheck},
                                      {"CalculateCRC", info.calculateCrc},
                                      {"BreakPoint", info.breakPoint}}) {
    // kRam is even, so the odd check means the symbol values already carry the Thumb bit and the
    // loader only adds the base.
    EXPECT_EQ(address, kRam + SymbolValue(path, name)) << name;
    EXPECT_EQ(address % 2, 1u) << name;
  }
  EXPECT_EQ(info.stackSize, 0x100u);
  EXPECT_EQ(info.stackTop, kRam + kRamSize);
  EXPECT_EQ(info.bufferAddress % 4, 0u);
  EXPECT_GT(info.bufferAddress, info.staticBase);
  EXPECT_TRUE(host_.boxes.empty());
}

// The loader places a 56-byte block of built-in routines at kRam: a breakpoint at offset 0, CRC
// from offset 2 and blank check from 32. The algorithm's own code follows, so Init is kRam + 56 +
// its symbol value.
TEST_F(FlashLoaderTest, AlgorithmWithoutHelpersGetsTheBuiltInRoutinesAhead) {
  ASSERT_EQ(Prepare(OptionsFor(NVKIT_FIXTURE_ALGO_NO_HELPERS)), 0);
  const nvprobe::FlashAlgoInfo& info = loader_.Info();
  EXPECT_EQ(info.breakPoint, kRam | 1);
  EXPECT_EQ(info.calculateCrc, (kRam + 2) | 1);
  EXPECT_EQ(info.blankCheck, (kRam + 32) | 1);
  EXPECT_EQ(info.init, kRam + 56 + SymbolValue(NVKIT_FIXTURE_ALGO_NO_HELPERS, "Init"));
  // Reads back what the loader actually wrote into the fake RAM.
  const std::vector<uint8_t> prefix = target_.Bytes(kRam, 56);
  EXPECT_EQ(prefix[0], 0x00);  // BKPT #0, little-endian
  EXPECT_EQ(prefix[1], 0xBE);
  EXPECT_EQ(prefix[2], 0x0A);  // CRC routine's first halfword E00A
  EXPECT_EQ(prefix[3], 0xE0);
  EXPECT_EQ(prefix[52], 0x70);  // blank check's last halfword 4770
  EXPECT_EQ(prefix[53], 0x47);
}

// Whether Verify and EraseChip are expected to resolve to an address rather than kAbsent.
struct VariantCase {
  const char* path;
  bool verify;
  bool eraseChip;
};

class FlashLoaderVariantTest : public FlashLoaderTest,
                               public ::testing::WithParamInterface<VariantCase> {};

// All three variants share a 128 KiB device and a first sector of 0x400 bytes.
TEST_P(FlashLoaderVariantTest, LoadsWithTheFunctionsItHas) {
  ASSERT_EQ(Prepare(OptionsFor(GetParam().path)), 0) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(loader_.Info().verify != kAbsent, GetParam().verify);
  EXPECT_EQ(loader_.Info().eraseChip != kAbsent, GetParam().eraseChip);
  EXPECT_EQ(loader_.Device().deviceSize, 0x20000u);
  EXPECT_EQ(loader_.Device().sectors[0].size, 0x400u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FlashLoaderVariantTest,
                         ::testing::Values(VariantCase{NVKIT_FIXTURE_ALGO_NO_VERIFY, false, true},
                                           VariantCase{NVKIT_FIXTURE_ALGO_NO_ERASE_CHIP, true,
                                                       false},
                                           VariantCase{NVKIT_FIXTURE_ALGO_BIG_ENDIAN, true, true}));

// The first segment's raw file bytes must equal RAM at kRam, so the big-endian code is not
// byte-swapped and gets no prefix ahead of it.
TEST_F(FlashLoaderTest, BigEndianCodeImageIsDownloadedUnchanged) {
  ASSERT_EQ(Prepare(OptionsFor(NVKIT_FIXTURE_ALGO_BIG_ENDIAN)), 0);
  std::string error;
  const auto file = nvprobe::ReadFlmFile(NVKIT_FIXTURE_ALGO_BIG_ENDIAN, error);
  ASSERT_TRUE(file.has_value()) << error;
  const nvprobe::FlmSegment& code = file->Segments().at(0);
  const std::string_view bytes = file->BytesAt(code.offset, code.fileSize);
  EXPECT_EQ(target_.Bytes(kRam, code.fileSize), std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// With an empty path the name is built as driverDirectory + "../flash/" + fileName + ".flm",
// without normalizing "..". Prepare succeeding needs flash/nvfc128.flm beside the firmware folder.
TEST_F(FlashLoaderTest, DefaultPathIsTheFlashFolderBesideTheDriverFolder) {
  nvprobe::DriverOptions options = OptionsFor("");
  options.algorithms[0].fileName = "nvfc128";
  options.driverDirectory = std::string(NVKIT_FIXTURE_DIR) + "/firmware/";
  EXPECT_EQ(nvprobe::AlgorithmPath(options, options.algorithms[0]),
            std::string(NVKIT_FIXTURE_DIR) + "/firmware/../flash/nvfc128.flm");
  EXPECT_EQ(Prepare(options), 0) << ::testing::PrintToString(host_.lines);
}

// A copy of the fixture with `edit` applied, in a temporary file of this process (CTest runs
// the tests side by side).
class EditedFlm {
 public:
  // The pid and counter keep names apart across parallel test processes and between instances in
  // one process. The ofstream is a temporary, so the file is flushed and closed before the
  // constructor returns.
  explicit EditedFlm(const std::function<void(std::string&)>& edit)
      : path_((std::filesystem::temp_directory_path() /
               ("nvkit-edited-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter_++) + ".flm"))
                  .string()) {
    std::string bytes = *platform::ReadWholeFile(NVKIT_FIXTURE_ALGO);
    edit(bytes);
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  // The file exists only while this object lives, so it must outlive Prepare.
  ~EditedFlm() { std::filesystem::remove(path_); }
  const std::string& Path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

// Writes little-endian: 0x11223344 becomes 44 33 22 11 at `at`. The string must hold at least at +
// 4 bytes.
void PutWord(std::string& bytes, std::size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The edit applies to a full copy of the regular fixture. box is the exact box text, and reason
// need only be a substring of the last line.
struct RefusalCase {
  const char* name;
  std::function<void(std::string&)> edit;
  const char* box;
  const char* reason;  // in the line naming the file
};

class FlashLoaderRefusalTest : public FlashLoaderTest,
                               public ::testing::WithParamInterface<RefusalCase> {};

// A refusal must return -1, show exactly one box captioned with the path, name the file and reason
// in the last line, and leave RAM at 0xA5.
TEST_P(FlashLoaderRefusalTest, RefusesWithItsReasonAndWritesNothing) {
  const EditedFlm flm(GetParam().edit);
  EXPECT_EQ(Prepare(OptionsFor(flm.Path())), -1);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, GetParam().box);
  // The path ends in .flm already: no second extension.
  EXPECT_EQ(host_.boxes[0].caption, "Debugger - Cortex-M Error: " + flm.Path());
  ASSERT_FALSE(host_.lines.empty());
  EXPECT_NE(host_.lines.back().find(flm.Path()), std::string::npos);
  EXPECT_NE(host_.lines.back().find(GetParam().reason), std::string::npos) << host_.lines.back();
  EXPECT_EQ(target_.Bytes(kRam, 64), std::vector<uint8_t>(64, 0xA5));
}

// Shown for every problem the Malformed cases provoke, and for a missing file.
constexpr const char* kNoDescription = "Cannot Load Flash Device Description !";

// The edits hit ELF header fields: magic byte 1, e_type at 16 (1 is relocatable), e_machine at 18
// (62 is x86-64), e_phoff at 28 and e_shoff at 32. Offsets of 0xFFFFFF00 point past the file, and
// halving the file leaves tables outside it.
INSTANTIATE_TEST_SUITE_P(
    Malformed, FlashLoaderRefusalTest,
    ::testing::Values(
        RefusalCase{"Empty", [](std::string& b) { b.clear(); }, kNoDescription, "too short"},
        RefusalCase{"NotElf", [](std::string& b) { b[1] = 'X'; }, kNoDescription,
                    "not an ELF file"},
        RefusalCase{"NotExecutable", [](std::string& b) { b[16] = 1; }, kNoDescription,
                    "not an executable"},
        RefusalCase{"NotArm", [](std::string& b) { b[18] = 62; }, kNoDescription, "not ARM"},
        RefusalCase{"SectionsOutside", [](std::string& b) { PutWord(b, 32, 0xFFFFFF00); },
                    kNoDescription, "section headers lie outside"},
        RefusalCase{"ProgramHeadersOutside", [](std::string& b) { PutWord(b, 28, 0xFFFFFF00); },
                    kNoDescription, "program headers lie outside"},
        RefusalCase{"Truncated", [](std::string& b) { b.resize(b.size() / 2); }, kNoDescription,
                    "outside"}),
    [](const auto& test) { return std::string(test.param.name); });

// The reason is the system's text for a missing file, and exactly one line is written.
TEST_F(FlashLoaderTest, MissingFileIsRefusedNamingIt) {
  const std::string path = std::string(NVKIT_FIXTURE_FLASH_DIR) + "/no-such.flm";
  EXPECT_EQ(Prepare(OptionsFor(path)), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kNoDescription});
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0], path + ": No such file or directory");
}

// The upper-case .FLM extension still counts as an extension, so the caption carries the path as
// is. The directory is removed before the assertions, so a failing one does not leave it behind.
TEST_F(FlashLoaderTest, DirectoryNamedAsAlgorithmIsRefusedSayingWhatItIs) {
  const std::string path =
      (std::filesystem::temp_directory_path() / fmt::format("nvkit-dir-{}.FLM", ::getpid()))
          .string();
  std::filesystem::create_directory(path);
  EXPECT_EQ(Prepare(OptionsFor(path)), -1);
  std::filesystem::remove(path);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].caption, "Debugger - Cortex-M Error: " + path);
  ASSERT_EQ(host_.lines.size(), 1u);
  EXPECT_EQ(host_.lines[0], path + ": not a regular file (a directory)");
}

// line is compared exactly with the first output line. The box text is the same for every case.
struct AlgorithmRefusal {
  const char* name;
  const char* path;
  uint16_t ramSize;
  const char* line;
};

class FlashLoaderAlgorithmRefusalTest : public FlashLoaderTest,
                                        public ::testing::WithParamInterface<AlgorithmRefusal> {};

TEST_P(FlashLoaderAlgorithmRefusalTest, ShowsItsLineThenTheBox) {
  EXPECT_EQ(Prepare(OptionsFor(GetParam().path, GetParam().ramSize)), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot Load Flash Programming Algorithm !"});
  ASSERT_FALSE(host_.lines.empty());
  EXPECT_EQ(host_.lines.front(), GetParam().line);
}

// SmallRam loads the regular fixture into 0x400 bytes, too few for it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FlashLoaderAlgorithmRefusalTest,
    ::testing::Values(AlgorithmRefusal{"ArmState", NVKIT_FIXTURE_ALGO_ARM_STATE, kRamSize,
                                       "Flash Algorithms not in Thumb Code !"},
                      AlgorithmRefusal{"SmallRam", NVKIT_FIXTURE_ALGO, 0x400,
                                       "Insufficient RAM for Flash Algorithms !"}),
    [](const auto& test) { return std::string(test.param.name); });

// Flipped bits make the read-back differ from what was sent. The write line comes before the box.
TEST_F(FlashLoaderTest, ReadBackDifferenceIsRefused) {
  target_.CorruptWrites();
  EXPECT_EQ(Prepare(OptionsFor(NVKIT_FIXTURE_ALGO)), -1);
  EXPECT_EQ(host_.lines.front(), "Cannot Write to RAM for Flash Algorithms !");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Cannot Load Flash Programming Algorithm !"});
}

// The description record starts 2 bytes before the device name, and deviceSize lies 136 bytes into
// it, so zeroing that word leaves the rest of the file intact.
TEST_F(FlashLoaderTest, ZeroDeviceSizeIsRefused) {
  const EditedFlm flm([](std::string& bytes) {
    const std::size_t name = bytes.find("NV Kit simulated flash");
    ASSERT_NE(name, std::string::npos);
    PutWord(bytes, name - 2 + 136, 0);  // deviceSize, 136 bytes into the record
  });
  EXPECT_EQ(Prepare(OptionsFor(flm.Path())), -1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Zero Device Size !"});
}

// Here the caption carries only the fixture's file name, not a full path.
TEST_F(FlashLoaderTest, InconsistentSectorListIsRefusedWithTheEntryNumber) {
  EXPECT_EQ(Prepare(OptionsFor(NVKIT_FIXTURE_ALGO_BAD_SECTORS)), -1);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, "Sector (1): Not Consistent");
  EXPECT_EQ(host_.boxes[0].caption, "Debugger - Cortex-M Error: nvfc128_badsectors.FLM");
}

}  // namespace
}  // namespace nvkit::test
