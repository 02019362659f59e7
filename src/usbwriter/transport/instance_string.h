// The name a device is listed under: the instance part of its interface path.
#pragma once

#include <string>
#include <string_view>

namespace nvkit::usbwriter::transport {

// Of a path made of prefix, hardware part, instance part and class part joined by '#', the
// instance part; empty when the path has fewer than three '#'-separated fields.
std::string InstanceOfPath(std::string_view path);

}  // namespace nvkit::usbwriter::transport
