/*
 * Builds the options string from a DriverOptions record by appending four sections in a fixed
 * order: general settings, the chain devices, trace settings, then flash settings with one group
 * of options per algorithm. Each section formats printf-style through Append straight onto the end
 * of one shared output string. Fields printed with %d go through Signed, so their 32-bit values
 * appear as signed numbers.
 */
#include <cstdarg>
#include <cstdio>

#include "options/options_string.h"

namespace nvkit::nvprobe {
namespace {

// Measures the text first on a copy of the va_list, because vsnprintf consumes the list it is
// given. It then grows the string by length + 1 so vsnprintf has room for its terminating NUL, and
// trims that NUL afterwards. A length of 0 or a formatting error appends nothing.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length > 0) {
    const std::size_t old = out.size();
    out.resize(old + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(out.data() + old, static_cast<std::size_t>(length) + 1, format, args);
    out.resize(old + static_cast<std::size_t>(length));
  }
  va_end(args);
}

// Reinterprets the bits as a signed 32-bit value, so 0xFFFFFFFF prints as -1 under %d.
int Signed(uint32_t value) {
  return static_cast<int>(static_cast<int32_t>(value));
}

void AppendGeneral(std::string& out, const DriverOptions& o) {
  Append(out, "-U%s -O%d -S%d -C%d", o.serialNumber.c_str(), Signed(o.debugOptions),
         Signed(o.maxClock), static_cast<int>(o.selectedDevice));
}

// Stops at kMaxChainDevices even when deviceCount is larger. Device 3 named "X" with idCode
// 0x12345678 and irLength 4 gives ` -N03("X") -D03(12345678) -L03(4)`.
void AppendChain(std::string& out, const DriverOptions& o) {
  for (uint32_t i = 0; i < o.deviceCount && i < kMaxChainDevices; ++i) {
    const ChainDevice& device = o.devices[i];
    const int index = static_cast<int>(i);
    Append(out, " -N%02d(\"%s\") -D%02d(%08X) -L%02d(%d)", index, device.name.c_str(), index,
           static_cast<unsigned>(device.idCode), index, static_cast<int>(device.irLength));
  }
}

void AppendTrace(std::string& out, const DriverOptions& o) {
  // Puts the protocol in the high bits and the width code in the low four bits: protocol 2 with
  // width code 3 gives 0x23, written as -TP23.
  const unsigned port = (static_cast<unsigned>(o.traceProtocol) << 4) | o.traceWidthCode;
  Append(out, " -TO%d -TC%d -TP%X -TDS%X -TDT%X -TDC%X -TIE%X -TIP%X", Signed(o.traceFlags),
         Signed(o.coreClock), port, static_cast<unsigned>(o.swoPrescaler),
         static_cast<unsigned>(o.timestampPrescaler), static_cast<unsigned>(o.pcSamplePrescaler),
         static_cast<unsigned>(o.itmEnable), static_cast<unsigned>(o.itmPrivilege));
}

void AppendFlash(std::string& out, const DriverOptions& o) {
  Append(out, " -FO%d -FD%X -FC%X -FN%X", Signed(o.flashOptions),
         static_cast<unsigned>(o.algoRamStart), static_cast<unsigned>(o.algoRamSize),
         static_cast<unsigned>(o.algoCount));
  for (std::size_t i = 0; i < o.algoCount && i < kMaxAlgorithms; ++i) {
    const FlashAlgoEntry& entry = o.algorithms[i];
    const char c = static_cast<char>('0' + i);
    Append(out, " -FF%c%s -FS%c%X -FL%c%X", c, entry.fileName.c_str(), c,
           static_cast<unsigned>(entry.start), c, static_cast<unsigned>(entry.size));
    // -FP appears only for an algorithm whose path is non-empty.
    if (!entry.path.empty()) Append(out, " -FP%c(%s)", c, entry.path.c_str());
  }
}

}  // namespace

// The section order here is the order of the options in the resulting string.
std::string WriteOptions(const DriverOptions& options) {
  std::string out;
  AppendGeneral(out, options);
  AppendChain(out, options);
  AppendTrace(out, options);
  AppendFlash(out, options);
  return out;
}

}  // namespace nvkit::nvprobe
