// A driver folder with its flash folder beside it, filled with copies of the cross-built fixture
// algorithms under the names a test chooses (and files that are not algorithms at all).
#pragma once

#include <filesystem>
#include <string>

#include "nvkit/fixtures_paths.h"
#include "platform/scratch_folder.h"

namespace nvkit::test {

class AlgorithmFolder {
 public:
  AlgorithmFolder() {
    std::filesystem::create_directories(scratch_.Root() / "driver");
    std::filesystem::create_directories(scratch_.Root() / "flash");
  }
  // The driver directory as the options record keeps it (with its separator).
  std::string DriverDirectory() const { return (scratch_.Root() / "driver").string() + "/"; }
  std::string FlashPath(const std::string& name) const {
    return (scratch_.Root() / "flash" / name).string();
  }
  // Copies the fixture `fixture` into the flash folder as `name`; its path.
  std::string Copy(const std::string& fixture, const std::string& name) const {
    std::filesystem::copy_file(fixture, FlashPath(name),
                               std::filesystem::copy_options::overwrite_existing);
    return FlashPath(name);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    return scratch_.Write("flash/" + name, bytes);
  }
  std::string Outside(const std::string& fixture, const std::string& name) const {
    const std::string path = scratch_.Path(name);
    std::filesystem::copy_file(fixture, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }

 private:
  testing::ScratchFolder scratch_;
};

}  // namespace nvkit::test
