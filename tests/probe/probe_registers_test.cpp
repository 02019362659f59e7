// ReadRegValue and WriteRegValue with the register layout the driver uses.
#include <gtest/gtest.h>

#include "connected_probe.h"

namespace nvkit::sim::testing {
namespace {

constexpr uint32_t kThumb = 0x01000000;

TEST_F(ConnectedProbe, RegistersWrittenInTheDriversTwoReportsReadBackInItsTwoReplies) {
  std::vector<uint32_t> low(15);
  for (uint32_t i = 0; i < 15; ++i) low[i] = 0x11110000u * (i + 1) + i;
  low[13] = 0x20000F00;  // SP
  ASSERT_TRUE(Client().WriteRegisters(0, low));
  // PC, xPSR, MSP, PSP, the system bytes CONTROL, FAULTMASK, BASEPRI, PRIMASK from the lowest
  // byte, then the zero the driver pads with.
  const uint32_t high[] = {0x00000200, kThumb | 0x80000000, 0x20000F00, 0x20000E00, 0x01000000, 0};
  ASSERT_TRUE(Client().WriteRegisters(15, high));

  auto r0to15 = Client().ReadRegisters(0, 16);
  auto rest = Client().ReadRegisters(16, 5);
  ASSERT_TRUE(r0to15 && rest);
  for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ((*r0to15)[i], low[i]) << "R" << i;
  EXPECT_EQ((*r0to15)[13], 0x20000F00u);
  EXPECT_EQ((*r0to15)[14], low[14]);
  EXPECT_EQ((*r0to15)[15], 0x00000200u);
  EXPECT_EQ((*rest)[0], kThumb | 0x80000000) << "xPSR";
  EXPECT_EQ((*rest)[1], 0x20000F00u) << "MSP";
  EXPECT_EQ((*rest)[2], 0x20000E00u) << "PSP";
  // Read back: PRIMASK in the lowest byte, CONTROL in the highest.
  EXPECT_EQ((*rest)[3], 0x00000001u) << "system register bytes";
  EXPECT_EQ((*rest)[4], 0u) << "the unused fifth word";
}

TEST_F(ConnectedProbe, BadRegisterRangesAreRefused) {
  const std::array<uint8_t, 6> writeTooFar{20, 2, 1, 2, 3, 4};
  const std::array<uint8_t, 2> writeNone{0, 0};
  const std::array<uint8_t, 2> writeSixteen{0, 16};
  for (auto fields : {std::span<const uint8_t>(writeTooFar), std::span<const uint8_t>(writeNone),
                      std::span<const uint8_t>(writeSixteen)})
    EXPECT_EQ(Client().StatusByte(code::kWriteRegValue, fields), 0);
  // A read has no status byte to fail with: no reply, and the host's read times out.
  for (auto fields : {std::array<uint8_t, 2>{20, 2}, std::array<uint8_t, 2>{0, 17},
                      std::array<uint8_t, 2>{0, 0}}) {
    ASSERT_TRUE(Client().Send(code::kReadRegValue, fields));
    EXPECT_FALSE(Client().Receive(64, 300)) << int{fields[0]} << "," << int{fields[1]};
  }
  EXPECT_TRUE(Client().ReadRegisters(0, 16));
}

}  // namespace
}  // namespace nvkit::sim::testing
