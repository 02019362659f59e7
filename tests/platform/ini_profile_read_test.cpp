/*
 * Runs the INI reader over one profile text, once with LF and once with CRLF line ends. It covers
 * string lookups with trimmed, case-insensitive section and key names, quote stripping,
 * first-match rules and buffer truncation. It also covers the optional lookup that tells an empty
 * value from a missing key, integer reads that clamp, and the listings of section names, keys and
 * raw entries in file order. A file that cannot be opened gives defaults and empty lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/ini_profile.h"
#include "platform/scratch_folder.h"

namespace nvkit::platform {
namespace {

// Built so that each case can see which occurrence wins. "top" sits before any section, the Main
// section appears twice (as [Main] and [main]), Dup repeats, and "Other Section" is padded with
// blanks both inside and outside its brackets.
constexpr std::string_view kProfile =
    "top=before any section\n"
    "; leading comment\n"
    "[Main]\n"
    "Name = Probe One  \n"
    "Empty=\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "; Hidden=comment\n"
    "no equals sign\n"
    "Long=0123456789\n"
    "Dup=first\n"
    "Dup=second\n"
    "Number= -42xyz\n"
    "Text=abc\n"
    "Huge=99999999999\n"
    "\n"
    "  [ Other Section ]  \n"
    "key=other\n"
    "[main]\n"
    "Late=in a second Main\n";

struct ReadCase {
  const char* label;
  const char* section;
  const char* key;
  std::size_t bufferSize;
  const char* expected;
};

// A value or default is cut to bufferSize - 1 characters. Long=0123456789 gives "0123" with 5 and
// all ten digits with 11. It gives an empty string with 1 or 0. The default "dflt" with 3 gives
// "df". Only the first [Main] is searched, so Late in the later [main] falls back to the default.
const ReadCase kReadCases[] = {
    {"exact", "Main", "Name", 4096, "Probe One"},
    {"section and key ignore case", "MAIN", "nAmE", 4096, "Probe One"},
    {"blanks around requested names", " Main ", " Name ", 4096, "Probe One"},
    {"section name trimmed in file", "other section", "KEY", 4096, "other"},
    {"empty value", "Main", "Empty", 4096, ""},
    {"matching double quotes dropped", "Main", "Quoted", 4096, "  spaced  "},
    {"matching single quotes dropped", "Main", "Single", 4096, "x"},
    {"unmatched quote kept", "Main", "Half", 4096, "\"open"},
    {"comment is no key", "Main", "; Hidden", 4096, "dflt"},
    {"line without equals is no key", "Main", "no equals sign", 4096, "dflt"},
    {"missing key", "Main", "Absent", 4096, "dflt"},
    {"missing section", "Nowhere", "Name", 4096, "dflt"},
    {"key before any section is not in a section", "Main", "top", 4096, "dflt"},
    {"first of a repeated key", "Main", "Dup", 4096, "first"},
    {"first of a repeated section", "Main", "Late", 4096, "dflt"},
    {"cut to buffer size - 1", "Main", "Long", 5, "0123"},
    {"buffer of exactly the value plus one", "Main", "Long", 11, "0123456789"},
    {"buffer of one gives nothing", "Main", "Long", 1, ""},
    {"buffer of zero gives nothing", "Main", "Long", 0, ""},
    {"default cut to buffer size - 1", "Main", "Absent", 3, "df"},
};

// The bool parameter picks the line ends, true meaning CRLF, so each case runs against both forms
// of the same text.
class IniReadTest : public ::testing::TestWithParam<bool> {
 protected:
  // Each case runs over the LF file and the same file with CRLF line ends.
  std::string ProfileFile() {
    const bool crlf = GetParam();
    return scratch_.Write("profile.ini",
                          crlf ? testing::WithCrLf(kProfile) : std::string(kProfile));
  }
  // Each test has its own scratch folder, so profile.ini from one test never reaches another.
  testing::ScratchFolder scratch_;
};

TEST_P(IniReadTest, ReadsValuesWithProfileSemantics) {
  const std::string file = ProfileFile();
  for (const ReadCase& c : kReadCases) {
    EXPECT_EQ(IniReadString(file, c.section, c.key, "dflt", c.bufferSize), c.expected) << c.label;
  }
}

// IniFindString returns nullopt for a missing section or key but an empty string for "Empty=". The
// caller can tell the two apart without choosing a sentinel default. Quotes are stripped here as
// in IniReadString.
TEST_P(IniReadTest, FindTellsAnEmptyValueFromAMissingKey) {
  const std::string file = ProfileFile();
  EXPECT_EQ(IniFindString(file, "main", "empty"), std::optional<std::string>(""));
  EXPECT_EQ(IniFindString(file, "main", "absent"), std::nullopt);
  EXPECT_EQ(IniFindString(file, "absent", "empty"), std::nullopt);
  EXPECT_EQ(IniFindString(file, "main", "long"), std::optional<std::string>("0123456789"));
  EXPECT_EQ(IniFindString(file, "main", "quoted"), std::optional<std::string>("  spaced  "));
}

// The leading number of the value is parsed and the rest ignored. Text with no digits reads 0.
// Only an empty or missing value gives the default 7. 99999999999 clamps to 2147483647 instead of
// wrapping.
TEST_P(IniReadTest, ReadsIntegersLikeGetPrivateProfileInt) {
  const std::string file = ProfileFile();
  struct IntCase {
    const char* key;
    int expected;
  } const cases[] = {
      {"Number", -42},       // leading number, rest ignored
      {"Text", 0},           // a value without a number reads 0
      {"Empty", 7},          // an empty value reads the default
      {"Absent", 7},         // so does a missing key
      {"Huge", 2147483647},  // clamped, not wrapped
  };
  for (const IntCase& c : cases) EXPECT_EQ(IniReadInt(file, "Main", c.key, 7), c.expected) << c.key;
}

// Section names are listed in file order, including both Main and main. Entries come from the
// first matching section only. Its 11 key=value lines skip the comment and the line without '=',
// keep raw values with their quotes, and keep both Dup lines.
TEST_P(IniReadTest, ListsSectionsKeysAndEntriesInFileOrder) {
  const std::string file = ProfileFile();
  EXPECT_EQ(IniSectionNames(file), (std::vector<std::string>{"Main", "Other Section", "main"}));
  EXPECT_EQ(IniSectionKeys(file, "other section"), (std::vector<std::string>{"key"}));
  const auto entries = IniSectionEntries(file, "MAIN");
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Name", "Probe One"}));
  EXPECT_EQ(entries[2], (std::pair<std::string, std::string>{"Quoted", "\"  spaced  \""}));
  EXPECT_EQ(entries[6], (std::pair<std::string, std::string>{"Dup", "first"}));
  EXPECT_EQ(entries[7], (std::pair<std::string, std::string>{"Dup", "second"}));
}

// The name generator labels the two instantiations Lf and CrLf in test output.
INSTANTIATE_TEST_SUITE_P(LineEnds, IniReadTest, ::testing::Values(false, true),
                         [](const auto& lineEnds) { return lineEnds.param ? "CrLf" : "Lf"; });

// A path under a folder that does not exist reads like an empty profile: the default comes back
// and the lists are empty.
TEST(IniReadMissingFile, GivesDefaultsAndEmptyLists) {
  const std::string file = "/nonexistent-folder/none.ini";
  EXPECT_EQ(IniReadString(file, "a", "b", "dflt"), "dflt");
  EXPECT_EQ(IniReadInt(file, "a", "b", 5), 5);
  EXPECT_TRUE(IniSectionNames(file).empty());
  EXPECT_TRUE(IniSectionKeys(file, "a").empty());
}

}  // namespace
}  // namespace nvkit::platform
