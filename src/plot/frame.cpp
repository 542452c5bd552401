#include "plot/frame.h"

#include <cmath>
#include <limits>

namespace plot {

std::int64_t RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or past it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    // Truncation and an exact remainder: no rounding mode is involved, and
    // no library call (this runs for every pixel the tracer paints).
    std::int64_t whole = static_cast<std::int64_t>(value);
    const double fraction = value - static_cast<double>(whole);  // exact: the bits below the point
    if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0)) ++whole;
    if (fraction < -0.5 || (fraction == -0.5 && (whole & 1) != 0)) --whole;
    return whole;
}

namespace {

// Adds in 64 bits with wrap-around and keeps the low 32 bits, which is what
// "cut to 32 bits" asks; unsigned arithmetic keeps it defined.
std::int32_t CutTo32(std::int32_t centre, std::uint64_t offset) {
    const std::uint64_t sum = static_cast<std::uint64_t>(std::int64_t{centre}) + offset;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));
}

}  // namespace

std::int32_t Frame::XToPixel(double x) const {
    return CutTo32(CentreX(), static_cast<std::uint64_t>(RoundHalfEven(x * static_cast<double>(XStep()))));
}

std::int32_t Frame::YToPixel(double y) const {
    // Subtracting as 0 - offset in unsigned arithmetic keeps INT64_MIN defined.
    return CutTo32(CentreY(), 0 - static_cast<std::uint64_t>(RoundHalfEven(y * static_cast<double>(YStep()))));
}

}  // namespace plot
