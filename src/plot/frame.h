#pragma once

#include <cstdint>

namespace plot {

// Rounds to the nearest integer, exact halves to the even neighbour
// (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). Where a 64-bit result does not exist the
// answer is still defined: NaN gives 0, and values beyond the 64-bit range
// (infinities included) saturate to INT64_MIN or INT64_MAX.
std::int64_t RoundHalfEven(double value);

// The world frame on a W x H image: origin at the centre pixel, W div 10
// pixels per x unit, H div 10 per y unit, y growing upward. All integer
// arithmetic truncates, as the frame's geometry is defined that way.
struct Frame {
    std::int32_t width = 0;
    std::int32_t height = 0;

    std::int32_t CentreX() const { return width / 2; }
    std::int32_t CentreY() const { return height / 2; }
    std::int32_t XStep() const { return width / 10; }
    std::int32_t YStep() const { return height / 10; }

    // Centre + round(v * step), formed in 64 bits and cut to 32 bits.
    std::int32_t XToPixel(double x) const;
    std::int32_t YToPixel(double y) const;

    // World coordinates of a pixel's centre (inverse of the mapping before
    // rounding); only meaningful when the step is not 0.
    double PixelToX(double column) const { return (column - CentreX()) / XStep(); }
    double PixelToY(double row) const { return (CentreY() - row) / YStep(); }
};

}  // namespace plot
