#pragma once

// The tracer's pixels without a canvas: what it would paint, as a set.

#include <algorithm>
#include <type_traits>

#include "plot/implicit_tracer.h"
#include "support/pixel_sets.h"

namespace expected {

// The pixels a trace paints on a canvas of `width` x `height`, as a set.
template <typename Trace>
PixelSet PaintedBy(Trace&& trace, int width, int height, plot::TraceStats* stats) {
    PixelSet pixels;
    const plot::TraceStats result = trace([&](int column, int row) {
        if (column >= 0 && row >= 0 && column < width && row < height) pixels.insert({column, row});
    });
    if (stats) *stats = result;
    return pixels;
}

// `Accelerated` false takes the tracer's plain path, which looks at every
// sample in full.
template <bool Accelerated = true, typename F>
PixelSet TracedPixels(F&& f, const plot::Frame& frame, int width, int height, plot::TraceStats* stats = nullptr) {
    return PaintedBy(
        [&](auto&& paint) {
            return plot::tracer::Tracer<std::remove_reference_t<F>, Accelerated>::Run(f, frame, std::max(width, 0),
                                                                                        std::max(height, 0), paint);
        },
        width, height, stats);
}

// The same over the open cells alone, `enclose` giving f over intervals.
// `Poisoned`: every sample the cells do not take is NaN.
template <bool Poisoned = false, typename F, typename Enclose>
PixelSet TracedPixelsOnCells(F&& f, Enclose&& enclose, const plot::Frame& frame, int width, int height,
                             plot::TraceStats* stats = nullptr) {
    using Tracer = plot::tracer::Tracer<std::remove_reference_t<F>, true, Poisoned>;
    return PaintedBy([&](auto&& paint) { return Tracer::RunOnCells(f, enclose, frame, width, height, paint); }, width,
                     height, stats);
}

}  // namespace expected
