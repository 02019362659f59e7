/*
 * Checks the file-backed registry. Its INI file is found from NVKIT_REGISTRY, then
 * XDG_CONFIG_HOME, then HOME's .config folder. Values sit in sections named root key, backslash,
 * key path. Each test points NVKIT_REGISTRY at a scratch path, so the user's own file is not
 * touched.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/scoped_environment.h"
#include "platform/scratch_folder.h"

namespace nvkit::platform {
namespace {

using testing::ReadBytes;
using testing::ScopedEnvironment;
using testing::ScratchFolder;

// An empty variable counts as unset. With NVKIT_REGISTRY and XDG_CONFIG_HOME both empty the path
// falls back to HOME, giving /h/.config/nvkit/registry.ini.
TEST(RegistryFile, ComesFromTheEnvironmentWithPerUserDefaults) {
  struct Case {
    const char* registry;
    const char* xdg;
    const char* home;
    const char* expected;
  } const cases[] = {
      {"/r/reg.ini", "/x", "/h", "/r/reg.ini"},
      {nullptr, "/x/cfg", "/h", "/x/cfg/nvkit/registry.ini"},
      {"", "", "/h", "/h/.config/nvkit/registry.ini"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/nvkit/registry.ini"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment registry("NVKIT_REGISTRY", c.registry);
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(RegistryFilePath(), c.expected);
  }
}

TEST(Registry, ReadsValuesByRootKeyPathAndName) {
  ScratchFolder scratch;
  const std::string file = scratch.Write("registry.ini",
                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keil\\Products\\MDK]\r\n"
                                         "Path=/opt/keil/ARM\r\n"
                                         "Empty=\r\n"
                                         "Quoted=\"/opt/my keil/ARM\"\r\n"
                                         "[HKEY_CURRENT_USER\\SOFTWARE\\Keil\\Products\\MDK]\r\n"
                                         "Path=/home/user/ARM\r\n");
  ScopedEnvironment registry("NVKIT_REGISTRY", file.c_str());
  struct Case {
    const char* root;
    const char* key;
    const char* value;
    std::optional<std::string> expected;
  } const cases[] = {
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK\\", "Path", "/opt/keil/ARM"},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK", "Path", "/opt/keil/ARM"},
      {"hkey_local_machine", "software\\keil\\products\\mdk\\", "PATH", "/opt/keil/ARM"},
      {"HKEY_CURRENT_USER", "SOFTWARE\\Keil\\Products\\MDK\\", "Path", "/home/user/ARM"},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK", "Empty", ""},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK", "Quoted", "/opt/my keil/ARM"},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK", "Missing", std::nullopt},
      {"HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products", "Path", std::nullopt},
  };
  // Root and key path match without case, a trailing backslash on the key path is ignored, and
  // quoted values lose their quotes. A parent key does not see its child's values, so
  // SOFTWARE\\Keil\\Products has no Path.
  for (const Case& c : cases) {
    EXPECT_EQ(RegistryReadString(c.root, c.key, c.value), c.expected) << c.key << " " << c.value;
  }
}

// A registry file that does not exist reads as nullopt, the same result as a missing value.
TEST(Registry, MissingFileReadsNothing) {
  ScratchFolder scratch;
  ScopedEnvironment registry("NVKIT_REGISTRY", scratch.Path("absent.ini").c_str());
  EXPECT_EQ(RegistryReadString("HKEY_LOCAL_MACHINE", "SOFTWARE\\X", "Path"), std::nullopt);
}

// Writing creates the missing nested folders and the file. It names the section without the
// trailing backslash and uses CRLF line ends. The value can then be read back with a name in other
// case.
TEST(Registry, WriteCreatesFolderFileAndKeyInTheDocumentedFormat) {
  ScratchFolder scratch;
  const std::string file = scratch.Path("nested/folder/registry.ini");
  ScopedEnvironment registry("NVKIT_REGISTRY", file.c_str());
  ASSERT_TRUE(RegistryWriteString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK\\", "Path",
                                  "/opt/keil/ARM"));
  EXPECT_EQ(ReadBytes(file),
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keil\\Products\\MDK]\r\nPath=/opt/keil/ARM\r\n");
  EXPECT_EQ(RegistryReadString("HKEY_LOCAL_MACHINE", "SOFTWARE\\Keil\\Products\\MDK", "path"),
            "/opt/keil/ARM");
}

}  // namespace
}  // namespace nvkit::platform
