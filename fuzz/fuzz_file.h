// Parsers that take a path read the fuzz input from a file: one scratch file per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace nvkit::fuzz {

// Writes the bytes to this process's scratch file (named with `extension`) and returns its path.
const std::string& WriteScratchFile(const uint8_t* data, std::size_t size,
                                    const std::string& extension);

}  // namespace nvkit::fuzz
