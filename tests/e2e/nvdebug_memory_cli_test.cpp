// nvdebug read, write, load, regs and setreg against the simulator, one connection per run; the
// simulator keeps running between runs, so target RAM keeps what earlier runs wrote.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "nvdebug_run.h"
#include "simulator_process.h"

namespace nvkit::e2e {
namespace {

// The simulator lives for the whole test while each Run is a separate nvdebug process that
// connects anew, so RAM written by one run is there for the next.
class NvdebugMemory : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--project", folder.Path() + "/project.ini"});
    return RunNvdebug(folder, std::move(arguments));
  }
  // The temporary ofstream is destroyed at the end of the full expression, which flushes and
  // closes the file before the path is returned.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder.Path() + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string WriteText(const std::string& name, const std::string& text) {
    return WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  TempFolder folder;
  SimulatorProcess simulator;
};

// One Intel HEX data record plus the extended linear address and end records.
std::string IntelHex(uint32_t address, const std::vector<uint8_t>& data) {
  // The checksum is the two's complement of the low byte of the sum of count, both offset bytes,
  // type and data. For the end record, the sum is 1, so the checksum is 0xFF and the line is
  // ":00000001FF". The count is printed as two hex digits, so data must be at most 255 bytes.
  auto record = [](uint16_t offset, uint8_t type, const std::vector<uint8_t>& bytes) {
    unsigned sum = bytes.size() + (offset >> 8) + (offset & 0xFF) + type;
    std::string line = fmt::format(":{:02X}{:04X}{:02X}", bytes.size(), offset, type);
    for (uint8_t byte : bytes) {
      line += fmt::format("{:02X}", byte);
      sum += byte;
    }
    // The outer & 0xFF turns a low byte of 0 into checksum 00 instead of 0x100.
    return line + fmt::format("{:02X}\n", (0x100 - (sum & 0xFF)) & 0xFF);
  };
  // The upper 16 bits go in a type 4 record and the lower 16 bits become the data record's offset.
  // For 0x20000201, that gives bytes 20 00, then offset 0x0201.
  const uint16_t high = static_cast<uint16_t>(address >> 16);
  return record(0, 4, {static_cast<uint8_t>(high >> 8), static_cast<uint8_t>(high)}) +
         record(static_cast<uint16_t>(address), 0, data) + record(0, 1, {});
}

// A 32-bit ARM executable with one loadable segment.
std::vector<uint8_t> Elf(uint32_t address, const std::vector<uint8_t>& data) {
  // The 52-byte ELF header plus one 32-byte program header make 84 bytes, and the segment's data
  // follows at offset 84. All values are little-endian, matching ident's data byte, and the
  // section header fields stay zero.
  std::vector<uint8_t> file(84, 0);
  auto put16 = [&](std::size_t at, uint16_t value) {
    file[at] = static_cast<uint8_t>(value);
    file[at + 1] = static_cast<uint8_t>(value >> 8);
  };
  auto put32 = [&](std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  // Magic, 32-bit class, little-endian data, version 1; the remaining ident bytes stay zero.
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::copy(std::begin(ident), std::end(ident), file.begin());
  put16(16, 2);   // executable
  put16(18, 40);  // ARM
  put32(20, 1);
  // The entry point has bit 0 set to mark Thumb code.
  put32(24, address | 1);
  put32(28, 52);  // program headers
  // ELF header size 52, program header entry size 32, one program header.
  put16(40, 52);
  put16(42, 32);
  put16(44, 1);
  put32(52, 1);  // PT_LOAD
  // p_offset 84, then the same virtual and physical address, file and memory size both the data
  // length, flags 5 (read and execute), alignment 4.
  put32(56, 84);
  put32(60, address);
  put32(64, address);
  put32(68, static_cast<uint32_t>(data.size()));
  put32(72, static_cast<uint32_t>(data.size()));
  put32(76, 5);
  put32(80, 4);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

TEST_F(NvdebugMemory, WriteThenReadInLaterRuns) {
  ASSERT_TRUE(simulator.Running());
  // Zeros go down first, so the bytes around the later nine-byte write read back as known values.
  ASSERT_EQ(Run({"write", "0x20000100", "00000000000000000000000000000000000000"}).status, 0);
  const RunResult write = Run({"write", "0x20000101", "48656c6c6fdeadbeef"});
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "Wrote 9 bytes at 0x20000101.\n");

  const RunResult read = Run({"read", "0x20000100", "19"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out,
            "20000100: 00 48 65 6c 6c 6f de ad be ef 00 00 00 00 00 00  .Hello..........\n"
            "20000110: 00 00 00                                         ...\n");
  // 536871169 is 0x20000000 (536870912) plus 257, which is 0x20000101.
  const RunResult decimal = Run({"read", "536871169", "4"});
  EXPECT_EQ(decimal.out, "20000101: 48 65 6c 6c                                      Hell\n");
}

// The reports carry no checksum: a data report corrupted on the way (output report 11 is the
// first of the write's two requests, after the nine of connect) leaves other bytes in RAM, which
// only the read-back catches. --no-verify shows what would go unnoticed.
TEST(NvdebugWriteVerify, ACorruptedDataReportFailsTheWriteAtTheFirstDifference) {
  struct Case {
    bool verify;
    int status;
    const char* err;
  };
  // An empty err matches any stderr. Only the prefix "0x200001" is checked, since where the first
  // difference falls depends on the corrupted report. 128 'a' digits make 64 bytes of 0xAA.
  for (const Case& c : {Case{true, 1, "nvdebug: verify failed at 0x200001"}, Case{false, 0, ""}}) {
    SCOPED_TRACE(c.verify ? "verify" : "--no-verify");
    TempFolder folder;
    // A fresh simulator is built for each case, because the fault counts output reports from the
    // simulator's start.
    SimulatorProcess simulator({"--fault", "output:11:corrupt"});
    ASSERT_TRUE(simulator.Running());
    std::vector<std::string> arguments{"--project", folder.Path() + "/project.ini", "write",
                                       "0x20000100", std::string(128, 'a')};
    if (!c.verify) arguments.push_back("--no-verify");
    const RunResult write = RunNvdebug(folder, arguments);
    EXPECT_EQ(write.status, c.status) << write.out << write.err;
    EXPECT_NE(write.err.find(c.err), std::string::npos) << write.err;
    // A result of 0 means stdout begins with "Wrote". With verify on, nothing is printed at all.
    EXPECT_EQ(write.out.find("Wrote"), c.verify ? std::string::npos : 0u) << write.out;
  }
}

// The hex and ELF images carry their own address, while the binary needs ADDR. Each case starts at
// an address that is not word-aligned.
TEST_F(NvdebugMemory, LoadsHexElfAndBinaryImagesAndVerifiesThem) {
  ASSERT_TRUE(simulator.Running());
  struct Case {
    std::string file;
    std::string address;
    uint32_t at;
  };
  const std::vector<uint8_t> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<Case> cases{
      {WriteText("ram.hex", IntelHex(0x20000201, data)), "", 0x20000201},
      {WriteFile("ram.elf", Elf(0x20000302, data)), "", 0x20000302},
      {WriteFile("ram.bin", data), "0x20000403", 0x20000403},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"load", c.file};
    if (!c.address.empty()) arguments.push_back(c.address);
    const RunResult load = Run(arguments);
    EXPECT_EQ(load.status, 0) << c.file << ": " << load.err;
    EXPECT_EQ(load.out, fmt::format("Loaded 11 bytes at 0x{:08X}.\nVerified 11 bytes.\n", c.at));
    const RunResult read = Run({"read", fmt::format("0x{:X}", c.at), "11"});
    // Skips the 10 characters of "2000xxxx: ". Eleven bytes as "hh " pairs, without the last
    // space, take 32 characters.
    EXPECT_EQ(read.out.substr(10, 32), "01 02 03 04 05 06 07 08 09 0a 0b") << read.out;
  }
}

TEST_F(NvdebugMemory, LoadReportsMemoryThatDoesNotTakeTheImage) {
  ASSERT_TRUE(simulator.Running());
  // The ROM table accepts the write and keeps its contents.
  const RunResult load = Run({"load", WriteText("rom.hex", IntelHex(0xE00FF000, {0, 0, 0, 0}))});
  EXPECT_EQ(load.status, 1);
  // Only the prefix up to "target 0x" is checked, since the value read back is whatever the ROM
  // table holds.
  EXPECT_NE(load.err.find("nvdebug: verify failed at 0xE00FF000: target 0x"), std::string::npos)
      << load.err;
}

// Every run connects, and connecting halt-resets the core: registers do not outlive a run.
// setreg prints the register as read back from the core after the write.
TEST_F(NvdebugMemory, SetregPrintsTheValueTheCoreTookAndRegsNamesEveryRegister) {
  ASSERT_TRUE(simulator.Running());
  // The name is accepted in lower case and printed in upper case. R15 prints as PC, and both SP
  // and R13 print as SP.
  const RunResult set = Run({"setreg", "r5", "0x5A5A0005"});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "R5: 0x5A5A0005\n");
  const RunResult primask = Run({"setreg", "PRIMASK", "1"});
  // PRIMASK is printed with two hex digits.
  EXPECT_EQ(primask.out, "PRIMASK: 0x01\n") << primask.err;
  const RunResult pc = Run({"setreg", "R15", "0x20000100"});
  EXPECT_EQ(pc.out, "PC: 0x20000100\n") << pc.err;

  for (const char* sp : {"SP", "R13"}) {
    const RunResult stack = Run({"setreg", sp, "0x20000F00"});
    EXPECT_EQ(stack.status, 0) << sp << ": " << stack.err;
    EXPECT_EQ(stack.out, "SP: 0x20000F00\n") << sp;
  }

  const RunResult regs = Run({"regs"});
  ASSERT_EQ(regs.status, 0) << regs.err;
  std::string names;
  // Everything on each line before ": 0x" is taken as the register name, and the names are joined
  // with a trailing space. Every line must hold the separator.
  for (std::size_t at = 0; at < regs.out.size();) {
    const std::size_t colon = regs.out.find(": 0x", at);
    const std::size_t end = regs.out.find('\n', at);
    ASSERT_NE(colon, std::string::npos);
    names += regs.out.substr(at, colon - at) + " ";
    at = end + 1;
  }
  EXPECT_EQ(names,
            "R0 R1 R2 R3 R4 R5 R6 R7 R8 R9 R10 R11 R12 SP LR PC xPSR MSP PSP PRIMASK BASEPRI "
            "FAULTMASK CONTROL ");
}

// The stack pointers keep bits 1:0 clear, xPSR only its flags and T bit.
TEST_F(NvdebugMemory, SetregFailsWhenTheRegisterDidNotTakeTheValue) {
  ASSERT_TRUE(simulator.Running());
  struct Case {
    const char* name;
    const char* value;
    const char* out;
    const char* message;
  };
  // Each run exits 1 but still prints the value read back on stdout. 0x20000F03 reads back with
  // bits 1:0 cleared, and 0x01000010 loses bit 4.
  const Case cases[] = {
      {"MSP", "0x20000F03", "MSP: 0x20000F00\n",
       "nvdebug: MSP did not take 0x20000F03: it reads back 0x20000F00"},
      {"SP", "0x20000F02", "SP: 0x20000F00\n",
       "nvdebug: SP did not take 0x20000F02: it reads back 0x20000F00"},
      {"xPSR", "0x01000010", "xPSR: 0x01000000\n",
       "nvdebug: xPSR did not take 0x01000010: it reads back 0x01000000"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run({"setreg", c.name, c.value});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Nothing checks the simulator, because every case must fail before connecting and print nothing
// on stdout.
TEST_F(NvdebugMemory, BadArgumentsAreRefusedBeforeConnecting) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const std::string fifo = folder.Path() + "/image.hex";
  // The FIFO carries a .hex name, so its refusal must come from the file type, not the extension.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // 0x100000000 is 2^32, one above the largest 32-bit value. 0xFFFFFFF0 + 0x20 ends at
  // 0x100000010. "abc" has an odd number of digits. IntelHex with no data still writes a data
  // record, one whose count is 0.
  const std::vector<Case> cases{
      {{"read", "0x", "4"}, "is not a 32-bit number"},
      {{"read", "0x20000000", "0x100000000"}, "is not a 32-bit number"},
      {{"read", "0xFFFFFFF0", "0x20"}, "run past the end of the address space"},
      {{"write", "0x20000000", "abc"}, "is not a string of hexadecimal byte pairs"},
      {{"write", "0x20000000", "zz"}, "is not a string of hexadecimal byte pairs"},
      {{"load", WriteFile("image.bin", {1, 2, 3, 4})}, "a binary image needs ADDR"},
      {{"load", folder.Path() + "/missing.hex"}, "cannot read the file"},
      {{"load", "/dev/zero", "0x20000000"}, "/dev/zero: not a regular file (a character device)"},
      {{"load", fifo}, "image.hex: not a regular file (a FIFO)"},
      {{"load", folder.Path()}, "not a regular file (a directory)"},
      {{"load", WriteText("end-only.hex", ":00000001FF\n")}, "holds no data to load"},
      {{"load", WriteText("blank.hex", "\n\n:00000001FF\n")}, "holds no data to load"},
      {{"load", WriteText("zero-length.hex", IntelHex(0x20000000, {}))}, "holds no data to load"},
      {{"setreg", "R99", "1"}, "is not a core register name"},
      {{"setreg", "CONTROL", "0x100"}, "holds one byte"},
  };
  for (const Case& c : cases) {
    const RunResult run = Run(c.arguments);
    EXPECT_NE(run.status, 0) << c.arguments[0];
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(NvdebugMemory, AFailingReadNamesTheDriversStep) {
  ASSERT_TRUE(simulator.Running());
  // With --verbose, both the driver's step and the summary line must appear.
  const RunResult read = Run({"--verbose", "read", "0x30000000", "4"});
  EXPECT_EQ(read.status, 1);
  EXPECT_NE(read.err.find("SWD_ReadARMMem->New_MemOpt_ReadMemData failed."), std::string::npos)
      << read.err;
  EXPECT_NE(read.err.find("reading 4 bytes at 0x30000000 failed"), std::string::npos) << read.err;
}

}  // namespace
}  // namespace nvkit::e2e
