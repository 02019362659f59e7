/*
 * Checks the generator launcher. GeneratorTitle names the program for a word size, and
 * FindGenerator looks for that name in a folder, with or without .exe. StartDetached runs the
 * program without waiting and returns either an empty string or a message saying why it could not
 * start.
 */
#include "rollgen/generator_launch.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "test_support.h"

namespace nvkit::rollgen {
namespace {

// Longest wait, in milliseconds, for the generator's record file.
constexpr int kRecordBoundMs = 20000;

TEST(GeneratorLaunch, TitlesByWordSize) {
  EXPECT_EQ(GeneratorTitle(WordSize::EightBit), "Norvane NVE500 MCU Rolling Code Generator");
  EXPECT_EQ(GeneratorTitle(WordSize::ThirtyTwoBit), "Norvane 32-bit MCU Rolling Code Generator");
}

TEST(GeneratorLaunch, FindsTheTitleWithOrWithoutExe) {
  const test::ScratchFolder folder;
  const std::string bare = folder / "Norvane NVE500 MCU Rolling Code Generator";
  // The order matters: first nothing is in the folder, then only the .exe exists, then the bare
  // name wins once both exist; the 32-bit title is never written, so it stays unfound.
  EXPECT_EQ(FindGenerator(folder.path(), WordSize::EightBit), std::nullopt);
  test::WriteBytes(bare + ".exe", "");
  EXPECT_EQ(FindGenerator(folder.path(), WordSize::EightBit), bare + ".exe");
  test::WriteBytes(bare, "");
  EXPECT_EQ(FindGenerator(folder.path(), WordSize::EightBit), bare);
  EXPECT_EQ(FindGenerator(folder.path(), WordSize::ThirtyTwoBit), std::nullopt);
}

// The stand-in blocks until released, so a launcher that waited would only return after the
// stand-in gave up and recorded "never released".
TEST(GeneratorLaunch, StartsWithoutWaitingAndLeavesNoChild) {
  const test::ScratchFolder folder;
  const std::string program = folder / "generator";
  test::InstallStandInGenerator(folder.path(), "generator");
  // The arguments hold a space, an empty word and shell characters; the record shows each one
  // arrives unchanged as its own argument, with output sent to /dev/null.
  ASSERT_EQ(StartDetached(program, {"a b.INI", "", "$(x) \"q\";*"}), "");

  // waitpid on any child failing with ECHILD shows the test process has no child left to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // Only now may the generator finish and write its record.
  test::WriteBytes(folder / "release", "");
  EXPECT_EQ(test::WaitForFile(folder / "generator-args", kRecordBoundMs),
            "released\nstdout=/dev/null\ncount=3\n[a b.INI]\n[]\n[$(x) \"q\";*]\n");
}

TEST(GeneratorLaunch, ReportsAProgramThatCannotStart) {
  const test::ScratchFolder folder;
  const std::string notExecutable = folder / "generator";
  // A script that StartDetached cannot run; the message must quote its path, and a missing program
  // must also give a nonempty message.
  test::WriteBytes(notExecutable, "#!/bin/sh\n");
  const std::string failure = StartDetached(notExecutable, {});
  EXPECT_NE(failure.find("cannot start \"" + notExecutable + "\""), std::string::npos) << failure;
  EXPECT_NE(StartDetached(folder / "missing", {}), "");
}

}  // namespace
}  // namespace nvkit::rollgen
