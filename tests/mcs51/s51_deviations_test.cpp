// Where s51 departs from the 8051 and our core does not. The random streams steer round these;
// should s51 change, this test says so and the workarounds (random_program.h, machine_state.cpp)
// can go.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/mcs51/s51_session.h"

namespace nvkit::test {
namespace {

struct Deviation {
  const char* name;
  std::vector<uint8_t> code;
  uint16_t patchAddress;
  uint8_t patchValue;
  uint32_t instructions;
  uint8_t sfr;
  uint8_t architectural;  // what the 8051 (and our core) holds in `sfr` afterwards
  uint8_t s51;            // what s51 holds
};

TEST(S51Deviations, AreStillThere) {
  const Deviation deviations[] = {
      // P is the parity of A at all times; after MOV PSW,Rn s51 keeps the P written until A
      // changes.
      {"MOV PSW,R3 with P set", {0x7B, 0x01, 0x74, 0x00, 0x8B, 0xD0}, 0, 0x7B, 3, 0xD0, 0x00, 0x01},
      {"MOV PSW,#0 with A = 1", {0x74, 0x01, 0x75, 0xD0, 0x00}, 0, 0x74, 2, 0xD0, 0x01, 0x00},
      // A+DPTR is a 16-bit address; s51 reads past 0xFFFF instead of wrapping to 0x0010.
      {"MOVC A,@A+DPTR across 0xFFFF",
       {0x90, 0xFF, 0xF0, 0x74, 0x20, 0x93},
       0x0010,
       0x5A,
       3,
       0xE0,
       0x5A,
       0x00},
  };
  for (const Deviation& deviation : deviations) {
    SCOPED_TRACE(deviation.name);
    S51Run run;
    run.code.assign(std::max<size_t>(deviation.code.size(), deviation.patchAddress + 1u), 0xFF);
    std::copy(deviation.code.begin(), deviation.code.end(), run.code.begin());
    run.code[deviation.patchAddress] = deviation.patchValue;
    run.checkpoints = {deviation.instructions};
    std::string error;
    const auto theirs = RunS51(run, error);
    ASSERT_TRUE(theirs.has_value()) << error;
    const std::vector<MachineState> ours = RunOurCore(run, error);
    ASSERT_EQ(ours.size(), 1u) << error;
    EXPECT_EQ(ours[0].sfr[deviation.sfr - 0x80], deviation.architectural);
    EXPECT_EQ((*theirs)[0].sfr[deviation.sfr - 0x80], deviation.s51);
  }
}

}  // namespace
}  // namespace nvkit::test
