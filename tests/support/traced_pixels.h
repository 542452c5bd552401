#pragma once

// The tracer's pixels without a canvas: what it would paint, as a set.

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>

#include "plot/implicit_tracer.h"

namespace expected {

// `Accelerated` false takes the tracer's plain path, which looks at every
// sample in full.
template <bool Accelerated = true, typename F>
std::set<std::pair<int, int>> TracedPixels(F&& f, const plot::Frame& frame, int width, int height,
                                           plot::TraceStats* stats = nullptr) {
    std::set<std::pair<int, int>> pixels;
    const plot::TraceStats result = plot::tracer::Tracer<std::remove_reference_t<F>, Accelerated>::Run(
        f, frame, std::max(width, 0), std::max(height, 0), [&](int column, int row) {
            if (column >= 0 && row >= 0 && column < width && row < height) pixels.insert({column, row});
        });
    if (stats) *stats = result;
    return pixels;
}

// The same over the open cells alone, `enclose` giving f over intervals.
template <typename F, typename Enclose>
std::set<std::pair<int, int>> TracedPixelsOnCells(F&& f, Enclose&& enclose, const plot::Frame& frame, int width,
                                                  int height, plot::TraceStats* stats = nullptr) {
    std::set<std::pair<int, int>> pixels;
    const plot::TraceStats result = plot::tracer::Tracer<std::remove_reference_t<F>>::RunOnCells(
        f, enclose, frame, width, height, [&](int column, int row) {
            if (column >= 0 && row >= 0 && column < width && row < height) pixels.insert({column, row});
        });
    if (stats) *stats = result;
    return pixels;
}

}  // namespace expected
