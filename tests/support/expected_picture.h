#pragma once

// The picture the drawing rules imply for a W x H image area, built from the
// rules themselves rather than from a run of the program.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "raster/canvas.h"
#include "raster/color.h"
#include "support/color_printer.h"

namespace expected {

// One pixel's rule: its exact colour.
struct PixelRule {
    raster::Color color;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<PixelRule> pixels;
    PixelRule& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const PixelRule& At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A label as text is drawn on a white brush: its box's pixels, row by row.
struct LabelImage {
    int width = 0, height = 0;
    std::vector<raster::Color> pixels;
};
using LabelDrawing = std::function<LabelImage(const std::string&)>;

// Labels drawn by the renderers `make` gives, each on a white canvas of its
// own extent: with the program's renderer and font, its exact pixels.
LabelDrawing LabelsDrawnBy(std::function<std::unique_ptr<raster::TextRenderer>()> make);

// The frame after clearing and the axes: white from (1, 1), `border` in row
// 0 and column 0, axes and 10-pixel ticks in `axis`, the labels' pixels at
// their places.
Picture Frame(int width, int height, raster::Color axis, raster::Color border, const LabelDrawing& label);

// End points of the circle's segments in pixels: R = 2, step 0.1 from 0
// while t < 2 * 3.14159, with the trigonometry in extended precision.
struct Segment {
    int x1, y1, x2, y2;
};
std::vector<Segment> CircleSegments(int width, int height);

// Pixels of a line from its rule: start painted, end not, the minor
// coordinate rounded half up along the major axis.
std::vector<std::pair<int, int>> LinePixels(const Segment& line);

// The circle of radius 2 traced from its implicit form: every crossing of a
// row or a column of pixel centres, mapped to its pixel (from the formula
// alone). Sorted, no duplicates.
std::vector<std::pair<int, int>> CircleCrossings(int width, int height);

// Paints a line's pixels in `color` as exact rules.
void PaintLine(Picture& picture, const Segment& line, raster::Color color);

// Compares an actual picture (0x00RRGGBB words, row-major, the top byte
// ignored) with the rules. Returns an empty string when it matches, or how
// many pixels differ and the first few. A wait's predicate calls it on each
// change of the screen: one plain pass over the words.
std::string Compare(const Picture& expected, std::span<const std::uint32_t> actual);

// Compare's answer for EXPECT_TRUE: a failure prints it once, not twice and
// a diff as EXPECT_EQ(..., "") would.
inline ::testing::AssertionResult NoDifference(const std::string& differences) {
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
}

}  // namespace expected
