/*
 * Checks the path helpers: splitting at the last slash or backslash, and joining with one
 * separator. It also covers mapping Windows library names to .so names, and finding the running
 * executable and the module that holds a given address. The temporary folder is taken from TMPDIR.
 */
#include "platform/paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/scoped_environment.h"

namespace nvkit::platform {
namespace {

// The split is at whichever separator comes last: "a\\b/c" splits at index 3. With no separator
// the parent is empty. A path whose only separator is the leading slash also has an empty parent,
// as "/root-file" shows.
TEST(PathSplitting, AcceptsBothSeparators) {
  struct Case {
    const char* path;
    const char* parent;
    const char* name;
  } const cases[] = {
      {"D:\\Tools\\IDE\\IDE.EXE", "D:\\Tools\\IDE", "IDE.EXE"},
      {"/opt/keil/ARM", "/opt/keil", "ARM"},
      {"C:\\Keil/ARM\\BIN", "C:\\Keil/ARM", "BIN"},
      {"mixed/a\\b", "mixed/a", "b"},
      {"plain.ini", "", "plain.ini"},
      {"/root-file", "", "root-file"},
      {"folder/", "folder", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParentPath(c.path), c.parent) << c.path;
    EXPECT_EQ(FileName(c.path), c.name) << c.path;
  }
  EXPECT_EQ(LastSeparator("a\\b/c"), 3u);
  EXPECT_EQ(LastSeparator("abc"), std::string_view::npos);
}

// A slash is added only when neither side supplies one. A folder ending in a backslash keeps it
// and gets no slash, and an empty folder gives the name alone.
TEST(PathJoining, WritesOneForwardSeparator) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  } const cases[] = {
      {"/opt/keil", "TOOLS.INI", "/opt/keil/TOOLS.INI"},
      {"/opt/keil/", "TOOLS.INI", "/opt/keil/TOOLS.INI"},
      {"/opt/keil", "/TOOLS.INI", "/opt/keil/TOOLS.INI"},
      {"C:\\Keil\\", "x", "C:\\Keil\\x"},
      {"", "x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
  EXPECT_EQ(ToNativeSeparators("C51\\NVPROBE\\lib.dll"), "C51/NVPROBE/lib.dll");
}

// A .dll extension in either case is replaced, a missing one is added, and a name already ending
// in .so is kept.
TEST(SharedLibraryName, TurnsWindowsNamesIntoPlatformNames) {
  struct Case {
    const char* stem;
    const char* file;
  } const cases[] = {
      {"NvxHidCtrlLib", "NvxHidCtrlLib.so"},
      {"NvxHidCtrlLib.dll", "NvxHidCtrlLib.so"},
      {"NVPROBE.DLL", "NVPROBE.so"},
      {"NVPROBE.so", "NVPROBE.so"},
  };
  for (const Case& c : cases) EXPECT_EQ(SharedLibraryFileName(c.stem), c.file);
}

int FunctionInThisExecutable() {
  return 1;
}

// The test binary must be named platform_tests. An address in this executable maps back to
// ExecutablePath, one inside libm maps to libm's absolute path, and nullptr maps to an empty
// string.
TEST(ModulePaths, NameTheExecutableAndTheLibraryOfAFunction) {
  const std::string executable = ExecutablePath();
  ASSERT_FALSE(executable.empty());
  EXPECT_EQ(executable.front(), '/');
  EXPECT_EQ(FileName(executable), "platform_tests");
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&FunctionInThisExecutable)), executable);

  void* handle = dlopen("libm.so.6", RTLD_NOW);
  ASSERT_NE(handle, nullptr);
  const void* cosine = dlsym(handle, "cos");
  ASSERT_NE(cosine, nullptr);
  const std::string library = ModulePathOf(cosine);
  EXPECT_EQ(library.front(), '/');
  EXPECT_NE(FileName(library).find("libm"), std::string::npos) << library;
  dlclose(handle);
  EXPECT_EQ(ModulePathOf(nullptr), "");
}

// A trailing slash on TMPDIR is dropped. With TMPDIR unset the folder is /tmp.
TEST(TempFolder, FollowsTmpdirWithoutTrailingSeparator) {
  {
    testing::ScopedEnvironment tmpdir("TMPDIR", "/var/tmp/");
    EXPECT_EQ(TempFolder(), "/var/tmp");
  }
  testing::ScopedEnvironment tmpdir("TMPDIR", nullptr);
  EXPECT_EQ(TempFolder(), "/tmp");
}

}  // namespace
}  // namespace nvkit::platform
