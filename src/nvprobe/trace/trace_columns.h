// A column of the trace list windows: its title, the sample text its width is measured on (the
// wider of the two, plus a margin) and its alignment.
#pragma once

namespace nvkit::nvprobe {

struct TraceColumn {
  const char* title;
  const char* sample;
  bool leftAligned;  // else centred
};

// Pixels added to the wider of title and sample.
inline constexpr int kTraceColumnMargin = 13;

}  // namespace nvkit::nvprobe
