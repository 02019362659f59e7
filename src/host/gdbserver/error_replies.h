// The error replies the server gives, one number per kind of failure, so a log of the exchange
// says what went wrong.
#pragma once

namespace nvkit::host::gdb {

inline constexpr const char* kMalformed = "E01";  // arguments missing or out of range
inline constexpr const char* kTargetAccess =
    "E02";  // the driver refused a memory or register access
inline constexpr const char* kPointRefused =
    "E03";  // the driver or the debug units refused a point
inline constexpr const char* kFlashFailed =
    "E04";  // a flash request outside flash or a failed download
inline constexpr const char* kRunRefused = "E05";  // the breakpoints could not be placed for a run
inline constexpr const char* kUnknownMonitor = "E06";  // a monitor command the server does not know
inline constexpr const char* kOverlongPacket = "E07";  // a packet beyond the announced size

}  // namespace nvkit::host::gdb
