#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "plot/frame.h"
#include "raster/canvas.h"

namespace plot {

using ImplicitFunction = std::function<double(double x, double y)>;

// What a trace found, and what it cost.
struct TraceStats {
    std::size_t pixels = 0;          // distinct pixels painted
    std::size_t evaluations = 0;     // calls of the function
    std::size_t refined_cells = 0;   // cells resampled on the finer lattice
    bool refinement_capped = false;  // the cap on extra evaluations was reached
};

// Scratch buffers of a trace (samples, marks, the painted pixels). Kept by
// the caller between traces, so that repeated plots of one size allocate
// nothing.
struct TraceWorkspace {
    std::vector<double> samples;  // three rows at a time
    std::vector<double> columns;
    std::vector<std::uint64_t> candidates;  // one bit per column of a row
    std::vector<std::uint32_t> painted;  // row * width + column
};

// Paints, in the canvas's pen colour, the pixels where the curve f(x, y) = 0
// crosses the canvas under `frame`'s mapping.
//
// The function is sampled once at every pixel centre (plus a one-pixel
// margin). A pixel is painted
//  - where f is exactly 0 at its centre;
//  - for every crossing of a row or column of centres between two finite
//    samples of opposite sign, at the mapped crossing, unless |f| grows
//    towards it (a pole, not a zero);
//  - for every zero that f touches without changing sign along a row or
//    column (a strict local minimum of |f| that comes down to 0);
//  - for zeros smaller than a pixel, found by resampling on an 8 x 8 lattice
//    the cells whose samples cannot rule one out, up to a fixed budget.
// NaN and infinities never count as a sign. f identically 0 paints every
// pixel: every point of the plane is on that curve. With a frame step of 0
// pixels nothing is drawn.
TraceStats TraceImplicitCurve(const ImplicitFunction& f, const Frame& frame, raster::Canvas& canvas,
                              TraceWorkspace& workspace);

// The pixels the trace would paint, as a W x H mask of the canvas size
// (1 = painted), without drawing them.
std::vector<unsigned char> ImplicitCurvePixels(const ImplicitFunction& f, const Frame& frame, int width, int height,
                                               TraceStats* stats = nullptr);

}  // namespace plot
