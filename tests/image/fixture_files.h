// The cross-built image fixture in its three forms, and small file helpers for the tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace nvkit::image::testing {

inline std::filesystem::path FixturePath(const char* name) {
  return std::filesystem::path(IMAGE_FIXTURE_DIR) / name;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace nvkit::image::testing
