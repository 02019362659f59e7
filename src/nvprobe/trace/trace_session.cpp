#include "trace/trace_session.h"

#include "frame/driver.h"
#include "frame/status_codes.h"
#include "trace/trace_setup.h"

namespace nvkit::nvprobe {

uint32_t SetUpTrace(Driver& driver) {
  const DriverOptions& options = driver.Options();
  if ((options.traceFlags & kTraceEnable) == 0) return 0;
  if (!options.SwPort()) return kStatusTraceOnlyOnSw;
  TraceBuffer& buffer = driver.Trace();
  // The buffer lives from connect to disconnect; trace enabled later in the session gets it here.
  if (!buffer.Exists() && buffer.Create(options.coreClock, kTraceExternalInterrupts) != 0) {
    return kStatusInternalError;
  }
  return SetupTrace(driver);
}

}  // namespace nvkit::nvprobe
