#include "platform/environment_number.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace nvkit::platform {

std::optional<uint32_t> EnvironmentNumber(const char* name, uint32_t lowest, uint32_t highest) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

}  // namespace nvkit::platform
