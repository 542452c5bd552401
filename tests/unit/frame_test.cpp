// The world-to-pixel mapping: round half to even in 64 bits, add the centre,
// keep the low 32 bits.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "plot/frame.h"
#include "support/case_name.h"
#include "unit/program_arithmetic.h"

namespace {

struct RoundCase {
    double value;
    std::int64_t rounded;
};

void PrintTo(const RoundCase& c, std::ostream* out) { *out << c.value << " to " << c.rounded; }

class RoundTest : public ::testing::TestWithParam<RoundCase> {};

// Whatever rounding mode the process is left in.
TEST_P(RoundTest, HalvesGoToTheEvenNeighbour) {
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        EXPECT_EQ(plot::RoundHalfEven(GetParam().value), GetParam().rounded) << GetParam().value << " mode " << mode;
    }
    std::fesetround(FE_TONEAREST);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

INSTANTIATE_TEST_SUITE_P(Cases, RoundTest,
                         ::testing::ValuesIn(std::vector<RoundCase>{
                             {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {-0.5, 0}, {29.5, 30},
                             {2.4999999999999996, 2}, {-0.49999999999999994, 0}, {1e15 + 0.5, 1000000000000000},
                             {9223372036854774784.0, 9223372036854774784}, {-9223372036854775808.0, kMin},
                             {9223372036854775808.0, kMax}, {1e300, kMax}, {-1e300, kMin}, {kInf, kMax},
                             {-kInf, kMin}, {std::nan(""), 0}, {1.5, 2}, {-1.5, -2}, {-0.0, 0},
                             {0.49999999999999994, 0}, {4503599627370495.5, 4503599627370496},
                             {-4503599627370494.5, -4503599627370494}, {4503599627370497.0, 4503599627370497}}),
                         expected::CaseName{});

struct MapCase {
    int width, height;
    double x, y;
    int column, row;
};

void PrintTo(const MapCase& c, std::ostream* out) {
    *out << "(" << c.x << ", " << c.y << ") on " << c.width << "x" << c.height << " to " << c.column << "," << c.row;
}

class MappingTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(MappingTest, WorldToPixel) {
    const MapCase c = GetParam();
    const plot::Frame frame{c.width, c.height};
    EXPECT_EQ(frame.XToPixel(c.x), c.column);
    EXPECT_EQ(frame.YToPixel(c.y), c.row);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MappingTest,
    ::testing::ValuesIn(std::vector<MapCase>{
        {596, 500, 0, 0, 298, 250},          // the origin is the centre
        {596, 500, 1, 1, 298 + 59, 250 - 50},  // one unit: XSTEP 59, YSTEP 50, y grows upward
        {596, 500, 0.5, -0.5, 298 + 30, 250 + 25},  // 29.5 rounds to the even 30
        {50, 50, 0.5, 0.5, 25 + 2, 25 - 2},  // XSTEP 5: 2.5 rounds to 2
        {50, 50, -0.5, -0.5, 25 - 2, 25 + 2},
        {597, 333, 2, 2, 298 + 118, 166 - 66},  // odd sizes truncate
        {9, 9, 3, -4, 4, 4},                 // under 10 pixels every world value maps to the centre
        {596, 500, 2e9 / 59, 0, 298 + 2000000000, 250},
        {596, 500, 4294967296.0 / 59 * 2, 0, 298, 250},  // 2^33 pixels wraps to the centre
        {596, 500, 3e9 / 59, 0, static_cast<int>(static_cast<std::uint32_t>(298u + 3000000000u)), 250},
        {596, 500, std::nan(""), std::nan(""), 298, 250},  // NaN rounds to 0
        {596, 500, kInf, kInf, 298 - 1, 250 + 1},           // saturates to INT64_MAX, low bits all ones
        {596, 500, -kInf, -kInf, 298, 250},                 // INT64_MIN, low bits zero
    }),
                         expected::CaseName{});

// Every picture is the same on every architecture only while a product and
// the sum it feeds round separately: a = 1 + 2^-30, b = 1 - 2^-30 give
// a·b = 1 - 2^-60, which rounds to 1, so a·b - 1 is 0; a multiply-add fused
// into one rounding (where the machine has one and the build allows it)
// gives -2^-60. The sum is compiled in a file of its own with the program's
// flags and optimisation, out of sight of the constants here.
TEST(Arithmetic, AProductAndTheSumItFeedsRoundSeparately) {
    const double a = 1 + 0x1p-30, b = 1 - 0x1p-30;
    EXPECT_EQ(program_arithmetic::ProductPlusSum(a, b, -1), 0.0)
        << "a product and the sum it feeds were rounded once, as if fused: the program's build lets the "
           "compiler fuse a multiply and an add (-ffp-contract=off lost, or excess precision), and its "
           "pictures differ from other machines'";
}

}  // namespace
