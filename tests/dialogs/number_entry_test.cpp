// The number-entry rules every setup page shares, and when a window can be shown at all.
#include "dialogs/common/number_entry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "dialogs/common/dialog_library.h"

namespace nvkit::dialogs {
namespace {

TEST(NumberEntry, ReadsTheWholeTextAsHexOctalBinaryOrDecimal) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  };
  // Leading and trailing spaces are accepted, but any other leftover character rejects the text.
  // An O suffix means octal, B binary and H hex. So "1B" is binary 1, while the 0x prefix keeps
  // "0x1B" hex. A leading zero makes "089" octal, so 8 and 9 reject it. Values above 0xFFFFFFFF
  // are rejected rather than wrapped.
  const Case cases[] = {
      {"8192", 8192u},
      {"0x10", 0x10u},
      {"0X1234abcd", 0x1234ABCDu},
      {"017", 017u},
      {"0", 0u},
      {"089", std::nullopt},
      {"  42", 42u},
      {"27021974", 27021974u},
      {"0x20000000zz", std::nullopt},
      {"0x2000000Z", std::nullopt},
      {"0xFFFFFFFFFF", std::nullopt},
      {"4294967296", std::nullopt},
      {"42  ", 42u},
      {"1234567O", 01234567u},
      {"10101010B", 0xAAu},
      {"0x1B", 0x1Bu},
      {"1B", 1u},
      {"12k", std::nullopt},
      {"xyz", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"-5", std::nullopt},
      {"1234ABCDH", 0x1234ABCDu},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"0x1234567890123456", std::nullopt},  // past 32 bits
  };
  for (const Case& c : cases) {
    // nullopt means the text was rejected.
    EXPECT_EQ(ReadNumberText(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(NumberEntry, FieldsKeepTheirWidthAndRestoreThePreviousValue) {
  struct Case {
    NumberFieldKind kind;
    const char* input;
    uint32_t previous;
    bool accepted;
    uint32_t value;
    const char* text;
  };
  // An accepted input is rewritten at the field's width, and a rejected one keeps the previous
  // value. For example, 8192 becomes "0x2000", and 0x12345 is too wide for 16 bits, so the field
  // shows 0x800 as "0x0800".
  const Case cases[] = {
      {NumberFieldKind::kHex16, "8192", 0x800, true, 0x2000, "0x2000"},
      {NumberFieldKind::kHex16, "0x10", 0x800, true, 0x10, "0x0010"},
      {NumberFieldKind::kHex16, "0x12345", 0x800, false, 0x800, "0x0800"},
      {NumberFieldKind::kHex16, "junk", 0x800, false, 0x800, "0x0800"},
      {NumberFieldKind::kHex32, "536870912", 0, true, 0x20000000, "0x20000000"},
      {NumberFieldKind::kHex32, "", 0x20000000, false, 0x20000000, "0x20000000"},
  };
  for (const Case& c : cases) {
    const NumberEntry entry = EnterNumber(c.kind, c.input, c.previous);
    EXPECT_EQ(entry.accepted, c.accepted) << c.input;
    EXPECT_EQ(entry.value, c.value) << c.input;
    EXPECT_EQ(entry.text, c.text) << c.input;
  }
}

// Sets (or unsets, for nullptr) an environment variable for the test's lifetime.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // getenv's result is copied into a std::string, because the later setenv or unsetenv may
    // invalidate the pointer it returns.
    if (const char* old = getenv(name)) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  // Restores the saved value, or unsets the variable if it was unset before the constructor ran.
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Copying is deleted so that one saved value cannot be restored twice.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Borrowed, not copied: the name must outlive the object, which the string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DialogLibrary, AWindowNeedsADisplayOrAPlatformThatDrawsWithoutOne) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool usable;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},    {nullptr, ":0", nullptr, true},
      {nullptr, nullptr, "wayland-0", true}, {"offscreen", nullptr, nullptr, true},
      {"xcb", nullptr, nullptr, false},      {"xcb", ":1", nullptr, true},
      {"wayland", ":1", nullptr, false},     {"wayland;xcb", ":1", nullptr, true},
      {"minimal", nullptr, nullptr, true},   {"xcb:nomitshm", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    // These objects are destroyed at the end of each iteration, so every case starts from the
    // environment the test began with.
    const ScopedVariable platform("QT_QPA_PLATFORM", c.platform);
    const ScopedVariable display("DISPLAY", c.display);
    const ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    // An empty reason means a window can be shown. Per the cases, "xcb" needs DISPLAY,
    // "wayland;xcb" is usable through its xcb entry when DISPLAY is set, "wayland" with only
    // DISPLAY is not, and "offscreen" and "minimal" need neither.
    EXPECT_EQ(DisplayUnavailableReason().empty(), c.usable)
        << (c.platform ? c.platform : "(none)") << " " << (c.display ? c.display : "-") << " "
        << (c.wayland ? c.wayland : "-");
  }
}

TEST(DialogLibrary, AMissingLibraryOrEntryIsNamedNotFatal) {
  DialogLibrary missing("no_such_dialogs");
  EXPECT_EQ(missing.Entry("/nonexistent", "Anything"), nullptr);
  // The error names the library file with its .so suffix, and neither call aborts.
  EXPECT_NE(missing.Error().find("no_such_dialogs.so"), std::string::npos) << missing.Error();
}

}  // namespace
}  // namespace nvkit::dialogs
