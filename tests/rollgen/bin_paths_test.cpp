/*
 * Checks how PlanBinPaths derives the BIN path, the two INI paths and the folder to check from a
 * hex path, an optional BIN name and an optional BIN folder, and how ReplaceExtension and FileStem
 * find a file name's extension. A name or folder spelled NULL in any case counts as absent, and a
 * folder is joined to the name as written, with no separator added.
 */
#include "rollgen/bin_paths.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace nvkit::rollgen {
namespace {

struct PathCase {
  const char* name;
  std::optional<std::string> binName;
  std::optional<std::string> binFolder;
  std::string binPath;
  std::string secondIni;
  std::optional<std::string> folderToCheck;
};

class BinPathPlan : public ::testing::TestWithParam<PathCase> {};

// The hex file is always work/fw.v1.hex; its INI is always the first one handed on.
TEST_P(BinPathPlan, FollowsTheArgumentRows) {
  const PathCase& c = GetParam();
  // Example: name "out" with folder "bins/" gives bins/out.BIN and bins/out.INI, with bins/ as the
  // folder to check; without a folder, the name lands in the hex file's folder, work/.
  const BinPaths paths = PlanBinPaths("work/fw.v1.hex", c.binName, c.binFolder);
  EXPECT_EQ(paths.binPath, c.binPath);
  EXPECT_EQ(paths.firstIni, "work/fw.v1.INI");
  EXPECT_EQ(paths.secondIni, c.secondIni);
  EXPECT_EQ(paths.binFolder, c.folderToCheck);
}

// The second INI is empty only when both name and folder are absent; once either is given, it sits
// beside the BIN.
INSTANTIATE_TEST_SUITE_P(
    Rows, BinPathPlan,
    ::testing::Values(
        PathCase{"NoNameNoFolder", std::nullopt, std::nullopt, "work/fw.v1.BIN", "", std::nullopt},
        PathCase{"NameNull", "NULL", std::nullopt, "work/fw.v1.BIN", "", std::nullopt},
        PathCase{"NameGiven", "out", std::nullopt, "work/out.BIN", "work/out.INI", std::nullopt},
        PathCase{"FolderNullNameNull", "null", "Null", "work/fw.v1.BIN", "", std::nullopt},
        PathCase{"FolderNullNameGiven", "out", "NULL", "work/out.BIN", "work/out.INI",
                 std::nullopt},
        PathCase{"FolderNameGiven", "out", "bins/", "bins/out.BIN", "bins/out.INI", "bins/"},
        PathCase{"FolderNameNull", "nUlL", "bins/", "bins/fw.v1.BIN", "bins/fw.v1.INI", "bins/"},
        PathCase{"FolderWithoutSeparator", "out", "bins", "binsout.BIN", "binsout.INI", "bins"},
        PathCase{"FolderWithBackslash", "out", "bins\\", "bins\\out.BIN", "bins\\out.INI",
                 "bins\\"}),
    test::CaseName{});

struct ExtensionCase {
  std::string path;
  std::string replaced;
  std::string stem;
};

// Only a dot in the last path part, after / or \, starts an extension: a.b/fw gets .BIN appended,
// and fw.v2.HEX loses just .HEX, leaving the stem fw.v2.
TEST(BinPathNames, ReplaceOnlyTheFileNamesExtension) {
  const ExtensionCase cases[] = {
      {"fw.hex", "fw.BIN", "fw"},
      {"a.b/fw", "a.b/fw.BIN", "fw"},
      {"a.b\\fw", "a.b\\fw.BIN", "fw"},
      {"dir/fw.v2.HEX", "dir/fw.v2.BIN", "fw.v2"},
      {"C:\\src\\fw.hex", "C:\\src\\fw.BIN", "fw"},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(ReplaceExtension(c.path, ".BIN"), c.replaced) << c.path;
    EXPECT_EQ(FileStem(c.path), c.stem) << c.path;
  }
}

}  // namespace
}  // namespace nvkit::rollgen
