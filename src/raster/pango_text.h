#pragma once

#include <memory>
#include <string>

#include "raster/canvas.h"

namespace raster {

// A text renderer over Pango and cairo that draws straight into a canvas's
// pixel buffer. Needs no display, only fonts.
//
// `font` is a Pango font description such as "Sans 10"; `dpi` converts its
// point size to pixels. The font, context and layout are made once here and
// reused for every label.
std::unique_ptr<TextRenderer> MakePangoTextRenderer(const std::string& font, double dpi = 96.0);

}  // namespace raster
