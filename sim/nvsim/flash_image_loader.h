// Puts an image into the target's flash through the simulator's back door.
#pragma once

#include <string>

#include "image/image.h"
#include "sim/cortexm/cortexm_target.h"

namespace nvkit::sim::nvsim {

// False with `error` set when a segment lies outside flash or cannot be written; segments are
// checked before anything is written, so a refused image leaves flash untouched.
bool LoadImageIntoFlash(CortexMTarget& target, const CortexMConfig& config,
                        const image::Image& image, std::string& error);

}  // namespace nvkit::sim::nvsim
