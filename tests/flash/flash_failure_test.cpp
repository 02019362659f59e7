// The line a failed flash step shows after the phase's fixed message.
#include "flash/flash_failure.h"

#include <gtest/gtest.h>

namespace nvkit::nvprobe {
namespace {

// One row of the suite. The name becomes the gtest case name through the lambda closing the
// instantiation, and text is the exact string Text() must return.
struct TextCase {
  const char* name;
  FlashFailure failure;
  const char* text;
};

// Builds a time-out in the erase phase. The cases compare the two times: equal gives "(the
// algorithm's time-out)", waited above algorithm gives "raised to the adapter's reply time-out",
// waited below gives "capped", and an algorithm time-out of 0 names only the adapter's reply
// time-out.
FlashFailure TimedOut(const char* routine, FlashPlace place, uint32_t waited, uint32_t algorithm) {
  FlashFailure failure{FlashTrouble::kTimedOut, FlashPhase::kErase, routine, place};
  failure.waitedMs = waited;
  failure.algorithmTimeoutMs = algorithm;
  return failure;
}

// The routine's return value follows "returned". An empty place drops the leading "sector 0x...: "
// prefix, as the ReturnedWithoutPlace case shows.
FlashFailure Returned(const char* routine, FlashPlace place, uint32_t result) {
  FlashFailure failure{FlashTrouble::kReturned, FlashPhase::kErase, routine, place};
  failure.result = result;
  return failure;
}

// The link text is appended after the routine name, which here is a step name rather than an
// algorithm function.
FlashFailure Link(const char* routine, FlashPlace place, const char* link) {
  FlashFailure failure{FlashTrouble::kLink, FlashPhase::kProgram, routine, place};
  failure.link = link;
  return failure;
}

class FlashFailureText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FlashFailureText, SaysWhatFailedWhere) {
  EXPECT_EQ(GetParam().failure.Text(), GetParam().text);
}

// The last two cases show that a default-constructed failure and a kLoad failure both give empty
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashFailureText,
    ::testing::Values(
        TextCase{"Returned", Returned("EraseSector", {"sector", 0x1000}, 1),
                 "sector 0x00001000: EraseSector returned 1"},
        TextCase{"ReturnedWithoutPlace", Returned("Init", {}, 3), "Init returned 3"},
        TextCase{"SectorAtAlgorithmTimeout", TimedOut("EraseSector", {"sector", 0x1000}, 2500, 2500),
                 "Erase of sector 0x00001000 did not finish within 2500 ms (the algorithm's "
                 "time-out)"},
        TextCase{"SectorRaisedToReplyTimeout",
                 TimedOut("EraseSector", {"sector", 0x1000}, 2000, 500),
                 "Erase of sector 0x00001000 did not finish within 2000 ms (the algorithm's "
                 "time-out of 500 ms, raised to the adapter's reply time-out)"},
        TextCase{"ChipCapped", TimedOut("EraseChip", {}, 120000, 512000),
                 "Erase of the chip did not finish within 120000 ms (the algorithm's time-out of "
                 "512000 ms, capped)"},
        TextCase{"PageProgram", TimedOut("ProgramPage", {"page", 0x200}, 2000, 100),
                 "Programming of page 0x00000200 did not finish within 2000 ms (the algorithm's "
                 "time-out of 100 ms, raised to the adapter's reply time-out)"},
        TextCase{"HelperWithoutTimeout", TimedOut("BlankCheck", {"sector", 0x400}, 2000, 0),
                 "BlankCheck at sector 0x00000400 did not finish within 2000 ms (the adapter's "
                 "reply time-out)"},
        TextCase{"Link", Link("page buffer write", {"page", 0x2400}, "MemOpt (0x8006): no reply"),
                 "page 0x00002400: page buffer write: MemOpt (0x8006): no reply"},
        TextCase{"NothingFailed", FlashFailure{}, ""},
        TextCase{"LoadSpokeAlready", FlashFailure{FlashTrouble::kLoad}, ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace nvkit::nvprobe
