// Include first in files that define exports: the interface's functions get default visibility
// while everything else in the library stays hidden.
#pragma once

#pragma GCC visibility push(default)
#include <nvkit/agdi.h>
#include <nvkit/nvprobe_info.h>
#pragma GCC visibility pop
