/*
 * Runs RunToolReg in-process over every TOOLS.INI fixture, once with LF and once with CRLF line
 * ends. Message boxes are captured by a scripted sink instead of being shown, and NVKIT_REGISTRY
 * points at a scratch installation's registry file. Each case checks the returned status, the
 * exact bytes of TOOLS.INI afterwards and the boxes shown. Successful changes are then run again
 * to show a second pass changes nothing. Separate tests cover a missing TOOLS.INI and missing MDK
 * registrations.
 */
#include "toolreg/toolreg_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/scoped_environment.h"
#include "toolreg/installation.h"

namespace nvkit::toolreg {
namespace {

using testing::Fixture;
using testing::FixtureExists;
using testing::Installation;
using testing::ReadBytes;
using testing::ScopedEnvironment;
using testing::WithCrLf;

struct FixtureCase {
  const char* name;  // fixtures/<name>.ini, and <name>.expected.ini when the file changes
  const char* box;   // text of the one message box, nullptr for none
  RunStatus status;
};

// Three cases report a problem; every other case must succeed silently, with or without a change.
const FixtureCase kFixtureCases[] = {
    {"new_registration", nullptr, kRunSucceeded},
    {"existing_unlisted", nullptr, kRunSucceeded},
    {"existing_listed", nullptr, kRunSucceeded},
    {"key_would_come_first", "Illegal INI content!", kRunReportedProblem},
    {"listed_as_substring", nullptr, kRunSucceeded},
    {"single_entry_list", nullptr, kRunSucceeded},
    {"no_armads_section", nullptr, kRunSucceeded},
    {"no_cpu_list", "Tools.ini content fail!", kRunReportedProblem},
    {"list_without_parenthesis", "Tools.ini content fail!", kRunReportedProblem},
    {"lowercase_registration", nullptr, kRunSucceeded},
};

class ToolRegRunTest : public ::testing::TestWithParam<std::tuple<FixtureCase, bool>> {
 protected:
  // The sink is cleared in TearDown so that no later test writes into this fixture's destroyed
  // boxes_.
  void SetUp() override { platform::SetMessageBoxSink(&boxes_); }
  void TearDown() override { platform::SetMessageBoxSink(nullptr); }

  // Each box's caption is checked here, so the tests compare only the texts.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes_.Boxes()) {
      EXPECT_EQ(box.caption, "ToolReg");
      texts.push_back(box.text);
    }
    return texts;
  }

  platform::ScriptedMessageBox boxes_;
  Installation installation_;
  // This initializer calls installation_.RegistryFile(), so installation_ must be declared, and
  // thus built, before registry_.
  ScopedEnvironment registry_{"NVKIT_REGISTRY", installation_.RegistryFile().c_str()};
};

TEST_P(ToolRegRunTest, RegistersAndChangesNothingElse) {
  const auto& [c, crlf] = GetParam();
  // The init-capture copies the bool out of the structured binding for use in the lambda.
  const auto lineEnds = [crlf = crlf](const std::string& text) {
    return crlf ? WithCrLf(text) : text;
  };
  const std::string name = c.name;
  // before and after get the same line-end conversion, so the CRLF runs also require the program
  // to keep CRLF line ends. Without an expected file, after equals before and the file must not
  // change.
  const std::string before = lineEnds(Fixture(name + ".ini"));
  const std::string after =
      FixtureExists(name + ".expected.ini") ? lineEnds(Fixture(name + ".expected.ini")) : before;
  installation_.RegisterMdk(installation_.MdkPath());
  installation_.WriteToolsIni(before);

  EXPECT_EQ(RunToolReg(), c.status);
  EXPECT_EQ(ReadBytes(installation_.ToolsIni()), after);
  EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});

  // A second run finds the driver registered and listed: nothing changes, nothing is shown.
  if (c.status == kRunSucceeded && after != before) {
    boxes_.Clear();
    EXPECT_EQ(RunToolReg(), kRunSucceeded);
    EXPECT_EQ(ReadBytes(installation_.ToolsIni()), after);
    EXPECT_TRUE(BoxTexts().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ToolRegRunTest,
                         ::testing::Combine(::testing::ValuesIn(kFixtureCases), ::testing::Bool()),
                         [](const auto& param) {
                           // Names look like "new_registration_CrLf", one for each fixture and
                           // line-end pair.
                           return std::string(std::get<0>(param.param).name) +
                                  (std::get<1>(param.param) ? "_CrLf" : "_Lf");
                         });

class ToolRegRunWithoutFileTest : public ToolRegRunTest {};

// No TOOLS.INI is written, so the run must report it missing and must not create one.
TEST_F(ToolRegRunWithoutFileTest, MissingToolsIniIsReportedAndNotCreated) {
  installation_.RegisterMdk(installation_.MdkPath());
  EXPECT_EQ(RunToolReg(), kRunReportedProblem);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can't find tools.ini in Keil folder!"});
  EXPECT_FALSE(std::filesystem::exists(installation_.ToolsIni()));
}

TEST_F(ToolRegRunWithoutFileTest, MissingMdkRegistrationEndsSilently) {
  const std::string tools = Fixture("new_registration.ini");
  installation_.WriteToolsIni(tools);
  const char* const registries[] = {
      nullptr,                                                             // no registry file
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nPath=x\n",                   // no MDK key
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keil\\Products\\MDK]\nVersion=5\n",  // no Path value
  };
  for (const char* registry : registries) {
    // The registry file is deleted each time so the nullptr case really has no file.
    std::filesystem::remove(installation_.RegistryFile());
    if (registry != nullptr) installation_.WriteRegistry(registry);
    EXPECT_EQ(RunToolReg(), kRunSucceeded) << (registry ? registry : "no file");
  }
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(ReadBytes(installation_.ToolsIni()), tools);
}

}  // namespace
}  // namespace nvkit::toolreg
