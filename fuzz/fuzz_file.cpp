/*
 * Writes each fuzz input to a file named by its extension inside a per-process temp folder, so
 * code that reads from a path can be fuzzed. The same path is reused on every call, and each call
 * overwrites the previous input. The folder is made on the first call and removed with its
 * contents at process exit.
 */
#include "fuzz_file.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace nvkit::fuzz {

namespace {

// Made on first use, removed when the process ends.
struct ScratchFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("nvkit-fuzz-" + std::to_string(::getpid()));
  ScratchFolder() { std::filesystem::create_directories(path); }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& WriteScratchFile(const uint8_t* data, std::size_t size,
                                    const std::string& extension) {
  static const ScratchFolder folder;
  static std::map<std::string, std::string> paths;
  // operator[] inserts an empty string for a new extension, and the next line fills it in once.
  std::string& path = paths[extension];
  if (path.empty()) path = (folder.path / ("input" + extension)).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // The reference stays valid across later calls because std::map never moves its elements.
  return path;
}

}  // namespace nvkit::fuzz
