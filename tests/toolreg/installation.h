// A throw-away IDE installation for ToolReg runs: a folder with ARM/ and (optionally) TOOLS.INI
// from a fixture, and a registry file naming the ARM folder as the MDK path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/scratch_folder.h"

namespace nvkit::testing {

inline std::string Fixture(std::string_view name) {
  return ReadBytes(std::string(NVKIT_TOOLREG_FIXTURES) + "/" + std::string(name));
}

inline bool FixtureExists(std::string_view name) {
  return std::filesystem::exists(std::string(NVKIT_TOOLREG_FIXTURES) + "/" + std::string(name));
}

class Installation {
 public:
  Installation() { std::filesystem::create_directory(scratch_.Root() / "ARM"); }

  std::string ToolsIni() const { return scratch_.Path("TOOLS.INI"); }
  std::string MdkPath() const { return scratch_.Path("ARM"); }
  std::string RegistryFile() const { return scratch_.Path("registry.ini"); }
  const std::filesystem::path& Root() const { return scratch_.Root(); }

  void WriteToolsIni(std::string_view bytes) const { scratch_.Write("TOOLS.INI", bytes); }
  void WriteRegistry(std::string_view bytes) const { scratch_.Write("registry.ini", bytes); }
  // Registers `mdkPath` the way the IDE's installer would.
  void RegisterMdk(std::string_view mdkPath) const {
    WriteRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Keil\\Products\\MDK]\r\nPath=" +
                  std::string(mdkPath) + "\r\n");
  }

 private:
  ScratchFolder scratch_;
};

}  // namespace nvkit::testing
