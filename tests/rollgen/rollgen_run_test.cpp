/*
 * Checks that RunRollGen, given a hex path that does not exist, fails with kExitFailed, reports it
 * through exactly one error message box and writes nothing to either output stream. ScriptedBoxes
 * sends every box shown during the test to a scripted recorder, so its text, caption and style can
 * be compared afterwards.
 */
#include "rollgen/rollgen_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/message_box.h"
#include "test_support.h"

namespace nvkit::rollgen {
namespace {

// Restores the console box however the test ends.
class ScriptedBoxes {
 public:
  // Installed at construction, so boxes shown while this object lives go to boxes_.
  ScriptedBoxes() { platform::SetMessageBoxSink(&boxes_); }
  ~ScriptedBoxes() { platform::SetMessageBoxSink(nullptr); }
  ScriptedBoxes(const ScriptedBoxes&) = delete;
  ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;
  std::vector<platform::ScriptedMessageBox::Shown> Shown() const { return boxes_.Boxes(); }

 private:
  platform::ScriptedMessageBox boxes_;
};

TEST(RollGenRun, MissingHexFileIsAnErrorBoxWithoutOwner) {
  const ScriptedBoxes boxes;
  const test::ScratchFolder folder;
  std::ostringstream out;
  std::ostringstream err;
  const RunPlace place{folder.path(), out, err};

  // The hex path names a file that is never created in the fresh scratch folder.
  EXPECT_EQ(RunRollGen({"RollGen", "NVQ8A100", folder / "none.hex", "0"}, place), kExitFailed);

  const std::vector<platform::ScriptedMessageBox::Shown> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1U);
  const platform::ScriptedMessageBox::Shown& box = shown.front();
  EXPECT_EQ(box.text, "Hex file is not exist!!");
  EXPECT_EQ(box.caption, "ERROR");
  EXPECT_EQ(box.style, platform::MB_OK | platform::MB_ICONERROR);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace nvkit::rollgen
