// AG_Serial on a connected driver: serial window output reaches the IDE's main window as a record
// (told from output lines by its wParam), type 4 goes to the notification function, type 3 beeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_on_simulator.h"
#include "run/run_entry.h"

namespace nvkit::e2e {
namespace {

// Notify returns this value on every call. The NotifyAnswers case expects Serial to return it, so
// a distinct non-zero value shows that the function's answer was passed back rather than a default
// 0.
constexpr intptr_t kNotifyAnswer = 0x5A;

class SerialOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // notified_ is static and shared by every test in the process, so it is emptied here, after
    // connecting; otherwise records from an earlier parameter would be counted.
    ASSERT_EQ(sim_.Connect(), 0);
    notified_.clear();
  }

  // Static so it can be stored as a plain function pointer in the session. It keeps only
  // AG_NOTIFY_SERIAL calls and copies the record, so the checks do not depend on the argument
  // pointer after the call.
  static intptr_t Notify(uint32_t code, void* argument) {
    if (code == AG_NOTIFY_SERIAL) notified_.push_back(*static_cast<AgSerialRecord*>(argument));
    return kNotifyAnswer;
  }

  DriverOnSimulator sim_;
  // Reached from the static Notify, which has no fixture object.
  static inline std::vector<AgSerialRecord> notified_;
};

// One row of the table: the type and channel passed to Serial, whether Notify is installed, and
// what the IDE side must see afterwards.
struct SerialCase {
  const char* name;
  uint32_t type;
  uint32_t channel;
  bool withNotify;
  uint32_t result;
  uintptr_t window;  // wParam of the one serial message, 0: none
  bool notified;     // the record went to notification 24
  bool beeps;
};
void PrintTo(const SerialCase& c, std::ostream* out) {
  *out << c.name;
}

class SerialOutputCases : public SerialOutput, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialOutputCases, ReachesTheIdeAsItsTypeSays) {
  const SerialCase& c = GetParam();
  const char data[] = "AT+OK";
  // Only rows with withNotify install Notify; NotifyWithoutFunction leaves it unset and expects
  // result 0 with no record.
  if (c.withNotify) sim_.Driver().Session().notify = &Notify;
  ::testing::internal::CaptureStderr();
  // Length 5 is "AT+OK" without its terminator. A beep is seen only as output on stderr, so stderr
  // is captured around this call alone.
  const uint32_t result = nvprobe::Serial(sim_.Driver(), c.type, c.channel, data, 5);
  const std::string err = ::testing::internal::GetCapturedStderr();
  sim_.Pump();

  EXPECT_EQ(result, c.result);
  // In every row, output lines stay empty: a serial record must arrive only as a serial message.
  EXPECT_TRUE(sim_.Lines().empty()) << "a serial record was taken for an output line";
  if (c.window != 0) {
    ASSERT_EQ(sim_.SerialMessages().size(), 1u);
    const SerialMessage& sent = sim_.SerialMessages()[0];
    EXPECT_EQ(sent.window, c.window);
    EXPECT_EQ(sent.record.channel, c.channel);
    // The data is compared as a pointer, so the record must carry the caller's buffer address, not
    // a copy.
    EXPECT_EQ(sent.record.data, static_cast<const void*>(data));
    EXPECT_EQ(sent.record.value, 5u);
  } else {
    EXPECT_TRUE(sim_.SerialMessages().empty());
  }
  ASSERT_EQ(notified_.size(), c.notified ? 1u : 0u);
  if (c.notified) {
    EXPECT_EQ(notified_[0].channel, c.channel);
    EXPECT_EQ(notified_[0].data, static_cast<const void*>(data));
    // The notified record's kind is expected to be 1, whatever the call's type value.
    EXPECT_EQ(notified_[0].kind, 1u);
    EXPECT_EQ(notified_[0].value, 5u);
  }
  // The comparison is exact: a beeping row passes only if stderr holds a single BEL and nothing
  // else. Non-beeping rows fail only on exactly that output.
  EXPECT_EQ(err == "\a", c.beeps) << ::testing::PrintToString(err);
}

// The rows show that the beep depends on the channel (0 beeps, 3 does not) and that an unknown
// type (9) returns 0 with no effect.
INSTANTIATE_TEST_SUITE_P(
    Types, SerialOutputCases,
    ::testing::Values(
        SerialCase{"WindowOne", AG_SERIAL_WINDOW1, 1, true, 0, AG_WPARAM_SERIAL1, false, false},
        SerialCase{"WindowTwo", AG_SERIAL_WINDOW2, 2, true, 0, AG_WPARAM_SERIAL2, false, false},
        SerialCase{"Beep", AG_SERIAL_BEEP, 0, true, 0, 0, false, true},
        SerialCase{"NoBeepOnChannelThree", AG_SERIAL_BEEP, 3, true, 0, 0, false, false},
        SerialCase{"NotifyAnswers", AG_SERIAL_NOTIFY, 1, true, kNotifyAnswer, 0, true, false},
        SerialCase{"NotifyWithoutFunction", AG_SERIAL_NOTIFY, 1, false, 0, 0, false, false},
        SerialCase{"OtherType", 9, 1, true, 0, 0, false, false}),
    [](const auto& test) { return std::string(test.param.name); });

// After a fatal failure the session is over: nothing reaches the IDE.
TEST_F(SerialOutput, AfterAFatalFailureNothingIsSent) {
  // Notify is installed, so a record sent despite the fatal state would show up in notified_.
  sim_.Driver().Session().notify = &Notify;
  sim_.Driver().SetFatal();
  const char data[] = "x";
  // Both a window type and the notify type must return 0 once the driver is fatal.
  for (uint32_t type : {AG_SERIAL_WINDOW1, AG_SERIAL_NOTIFY}) {
    EXPECT_EQ(nvprobe::Serial(sim_.Driver(), type, 1, data, 1), 0u);
  }
  sim_.Pump();
  EXPECT_TRUE(sim_.SerialMessages().empty());
  EXPECT_TRUE(notified_.empty());
}

}  // namespace
}  // namespace nvkit::e2e
