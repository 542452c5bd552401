#pragma once

// Owning holders for the cairo handles the program makes (cairo is not a
// GObject library: each kind has its own destroy function).

#include <cairo.h>

#include <memory>

namespace cairo {

struct Destroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

using ContextPtr = std::unique_ptr<cairo_t, Destroy>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Destroy>;
using FontOptionsPtr = std::unique_ptr<cairo_font_options_t, Destroy>;

}  // namespace cairo
