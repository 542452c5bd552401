#pragma once

// A picture shown smaller than it is, a row at a time, so that showing it
// shrunk needs no second copy of it.

#include <cstdint>

#include "raster/canvas.h"

namespace raster {

// Row `y` of `picture` shrunk to shown_width x shown_height (positive, no
// larger than the picture) by averaging the block of pixels behind each
// shown pixel: its shown_width pixels into `out`.
void ShrinkRow(const Canvas& picture, int shown_width, int shown_height, int y, std::uint32_t* out);

}  // namespace raster
