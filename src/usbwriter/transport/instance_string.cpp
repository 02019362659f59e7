/*
 * Skips two '#'-ended fields and returns the text up to the next '#' or the end: "a#b#c#d" gives
 * "c", and "a#b" gives "".
 */
#include "usbwriter/transport/instance_string.h"

namespace nvkit::usbwriter::transport {

std::string InstanceOfPath(std::string_view path) {
  for (int field = 0; field < 2; ++field) {
    const std::size_t separator = path.find('#');
    if (separator == std::string_view::npos) return {};
    path.remove_prefix(separator + 1);
  }
  return std::string(path.substr(0, path.find('#')));
}

}  // namespace nvkit::usbwriter::transport
