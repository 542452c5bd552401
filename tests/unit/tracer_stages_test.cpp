// The tracer's stages one at a time, on functions of one variable (a
// crossing's narrowing, the touching-zero search) or on a few samples (the
// look and the sieve that passes over quiet blocks, small curves, the
// scan's state). Each table's outcomes follow from the shape of its
// functions and the stage's thresholds, with a case either side of each.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plot/implicit_tracer.h"
#include "support/pixel_sets.h"

namespace {

using namespace plot::tracer;
using Function = std::function<double(double)>;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The thresholds the tracer documents (its Known limits), as numbers here:
// a test that read the tracer's own constants would move with them.
constexpr double kTenth = 0.1;          // |f| must come down to a tenth of the smaller sample
constexpr double kNarrowest = 0x1p-40;  // the narrowest bracket, in pixels, before a jump
constexpr double kMillionth = 1e-6;     // a positive minimum below this part of its neighbours is a zero

// g with a budget of evaluations, counting them.
struct Counted {
    Function g;
    int budget = 1000000;
    int used = 0;
    std::optional<double> operator()(double s) {
        if (used >= budget) return std::nullopt;
        ++used;
        return g(s);
    }
};

// The crossing between the samples at s0 and s0 + 1, with the samples
// beyond them, nothing painted.
std::optional<int> Cross(Counted& g, int s0 = 0, bool lo_painted = false, bool hi_painted = false) {
    return Crossing(g, s0, g.g(s0), g.g(s0 + 1), g.g(s0 - 1), g.g(s0 + 2), lo_painted, hi_painted);
}

struct CrossingCase {
    std::string name;
    Function g;
    std::optional<int> pixel;  // nothing: a pole or a jump
    int s0 = 0;
};

void PrintTo(const CrossingCase& c, std::ostream* out) { *out << c.name; }

// A jump at 0.3 whose sides come to +-gap there, with a slope of 1: the
// samples are -(gap + 0.3) and gap + 0.7. It comes down when
// gap <= kTenth * (gap + 0.3).
Function Jump(double gap) {
    return [gap](double s) { return s < 0.3 ? -(gap + 0.3 - s) : gap + s - 0.3; };
}
const double kComeDownGap = kTenth * 0.3 / (1 - kTenth);

// A root as steep as |d|^p at z. Narrowed to a width w, its ends are within
// w of z, so |f| there is at most w^p; against the smaller sample (z^p for
// z < 0.5) it comes down within kNarrowest when
// p >= ln(1 / kTenth) / ln(z / kNarrowest).
constexpr double kSteepZero = 0.3;
Function SteepRoot(double p) {
    return [p](double s) { return std::copysign(std::pow(std::fabs(s - kSteepZero), p), s - kSteepZero); };
}
const double kSteepestFound = std::log(1 / kTenth) / std::log(kSteepZero / kNarrowest);

// A zero at `zero` and a bump of `height` and `width` at `centre`, scaled
// by the distance from the zero so that f stays continuous: between the
// samples |f| rises far above both and comes down again. A zero, however
// high; three growths on the way up the bump pass for a pole's unless 1/f
// is asked to run along a line as well.
Function Bump(double zero, double centre, double height, double width) {
    return [=](double s) {
        const double d = s - zero;
        return d + height * std::exp(-std::pow((s - centre) / width, 2)) * d / std::fabs(centre - zero);
    };
}

std::vector<CrossingCase> CrossingCases() {
    std::vector<CrossingCase> cases{
        {"LineZeroAt0_3", [](double s) { return s - 0.3; }, 0},
        {"LineZeroAt0_7", [](double s) { return 0.7 - s; }, 1},
        // Half-way: to the even pixel, as the frame rounds.
        {"LineZeroHalfWayFrom0", [](double s) { return s - 0.5; }, 0},
        {"LineZeroHalfWayFrom1", [](double s) { return s - 1.5; }, 2, 1},
        {"CubicZeroJustRightOfHalfWay", [](double s) { return std::pow(s - 0.5001, 3); }, 1},
        {"JumpGapJustBelowTheComeDown", Jump(0.9 * kComeDownGap), 0},
        {"JumpGapJustAboveTheComeDown", Jump(1.1 * kComeDownGap), std::nullopt},
        {"SteepRootJustSteepEnough", SteepRoot(1.1 * kSteepestFound), 0},
        {"SteepRootTooFlat", SteepRoot(0.85 * kSteepestFound), std::nullopt},
        // Beyond column 4096 the doubles are 2^-40 apart: the jump still ends.
        {"JumpBeyondColumn4096", [](double s) { return s < 5000.3 ? -1.0 : 1.0; }, std::nullopt, 5000},
        // ... and a root there is still a root.
        {"RootBeyondColumn4096", [](double s) { return s - 5000.3; }, 5000, 5000},
        // A zero closer to a sample than the doubles there resolve (their
        // step at 100000 is 1.5e-11): |f| cannot come down below that sample,
        // and is rounding against the larger one.
        {"ZeroCloserToASampleThanTheDoubles", [](double s) { return (100001 - s) - 5e-12; }, 100001, 100000},
        // A jump whose sides are as small as the smaller sample but far above
        // rounding against the larger (2^-26 and 2^-24 against 0.7).
        {"JumpTinyAgainstTheLargerSample", [](double s) { return s < 0.3 ? -0x1p-26 : 0x1p-24 + (s - 0.3); },
         std::nullopt},
        {"PoleAt0_3", [](double s) { return 1 / (s - 0.3); }, std::nullopt},
        {"PoleAt0_9", [](double s) { return -1 / (s - 0.9); }, std::nullopt},
        {"PoleAHairFromTheSample", [](double s) { return 1 / (s - 1e-7); }, std::nullopt},
        {"PoleWithARootBeside", [](double s) { return std::tan(2 * (s - 0.3)) ; }, 0},
        {"InfiniteStep", [](double s) { return s < 0.4 ? -kInf : kInf; }, std::nullopt},
        {"InfiniteSampleThenZero", [](double s) { return s <= 0 ? -kInf : s - 0.8; }, 1},
        {"NaNBetween", [](double s) { return s <= 0 ? -1 : s >= 1 ? 1 : kNaN; }, std::nullopt},
    };
    // Bumps narrow and wide, tens to hundreds of times the larger sample.
    const struct {
        double zero, centre, height, width;
    } bumps[] = {{0.02, 0.05, 200, 0.02}, {0.22, 0.25, 50, 0.1}, {0.30, 0.25, 20, 0.1}, {0.46, 0.35, 200, 0.1},
                 {0.54, 0.65, 200, 0.1},  {0.1, 0.6, 30, 0.08},  {0.7, 0.2, 100, 0.01},
                 // ... and those that looser pole rules lose: two growths, a
                 // wider line for 1/f, growths of any size.
                 {0.26, 0.25, 5, 0.1},    {0.42, 0.30, 200, 0.1}, {0.38, 0.40, 200, 0.1},
                 {0.02, 0.05, 50, 0.02},  {0.06, 0.10, 20, 0.05}};
    for (const auto& b : bumps) {
        cases.push_back({"Bump" + std::to_string(&b - bumps), Bump(b.zero, b.centre, b.height, b.width),
                         plot::tracer::PixelOf(b.zero)});
    }
    // Simple poles anywhere between the samples, with any strength.
    for (double at : {0.02, 0.25, 0.5, 0.61, 0.98}) {
        for (double strength : {1e-3, 1.0, 1e3}) {
            cases.push_back(
                {"Pole" + std::to_string(int(at * 100)) + "_" + std::to_string(int(std::log10(strength) + 3)),
                 [=](double s) { return strength / (s - at); }, std::nullopt});
        }
    }
    return cases;
}

class CrossingTest : public ::testing::TestWithParam<CrossingCase> {};

TEST_P(CrossingTest, GivesTheZerosPixelOrNothing) {
    const CrossingCase& c = GetParam();
    Counted g{c.g};
    EXPECT_EQ(Cross(g, c.s0), c.pixel);
    // Bisection from a width of 1 takes 40 steps to 2^-40, and a step that
    // follows two which did not halve the bracket is a bisection: at most
    // three steps a halving.
    EXPECT_LE(g.used, 3 * 40 + 2);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CrossingTest, ::testing::ValuesIn(CrossingCases()),
                         [](const auto& info) { return info.param.name; });

// A pole never comes down, so it would end as a jump does, at the jump
// width (40 halvings); its growths along the line of 1/f tell it within a
// few halvings of the probe aimed at it. Simple poles anywhere between the
// samples, with the samples beyond them or not.
TEST(Crossing, APoleIsToldLongBeforeTheJumpWidth) {
    for (double at : {0.02, 0.25, 0.37, 0.5, 0.61, 0.98}) {
        for (const bool beyond : {false, true}) {
            const Function poles[] = {[=](double s) { return 1e-3 / (s - at); },
                                      [=](double s) { return 1e3 / (at - s); },
                                      [=](double s) { return std::tan(1.3 * (s - at) + M_PI / 2); }};
            for (const Function& pole : poles) {
                Counted g{pole};
                const double before = beyond ? pole(-1) : kNaN, after = beyond ? pole(2) : kNaN;
                EXPECT_EQ(Crossing(g, 0, pole(0), pole(1), before, after, false, false), std::nullopt);
                EXPECT_LE(g.used, 16) << "a pole at " << at << (beyond ? ", the samples beyond known" : "");
            }
        }
    }
}

// 1/(s - 1/2), in exact binary arithmetic: the samples' secant lands on the
// pole (+infinity), and bisections from the other end double |f| from the
// sample's 2: 4, 8, 16, 32, then 64, the first above 16 times the larger
// sample. Six evaluations.
TEST(Crossing, ASimplePoleIsToldAtItsFirstValueAboveSixteenSamples) {
    const Function pole = [](double s) { return 1 / (s - 0.5); };
    Counted g{pole};
    EXPECT_EQ(Crossing(g, 0, pole(0), pole(1), kNaN, kNaN, false, false), std::nullopt);
    EXPECT_EQ(g.used, 6);
}

// Where the samples beyond show |f| growing towards the bracket from both
// sides, the first probe is aimed along 1/f, at the pole, instead of at the
// samples' secant (3/4 for a pole at 1/4).
TEST(Crossing, APoleShownByTheSamplesBeyondIsAimedAtFirst) {
    const Function pole = [](double s) { return 1 / (s - 0.25); };
    Counted aimed{pole}, blind{pole};
    EXPECT_EQ(Crossing(aimed, 0, pole(0), pole(1), pole(-1), pole(2), false, false), std::nullopt);
    EXPECT_EQ(Crossing(blind, 0, pole(0), pole(1), kNaN, kNaN, false, false), std::nullopt);
    EXPECT_LT(aimed.used, blind.used);
}

// A bracket's next probe is the Illinois secant unless the two steps before
// it have not halved it together: then the middle. On [0, 1] with f -1 and
// 3 the secant is at 1/4; the width before the last two steps decides, at
// exactly twice the width a secant still.
TEST(Crossing, ABisectionFollowsTwoStepsThatDidNotHalve) {
    const struct {
        double before, last;  // the widths before the last two probes
        double next;
    } cases[] = {{2.0, 1.5, 0.25}, {1.99, 1.5, 0.5}, {2.5, 1.5, 0.25}, {1.5, 1.2, 0.5}};
    for (const auto& c : cases) {
        Bracket b{0, 1, -1, 3};
        b.width_before = c.before;
        b.width_last = c.last;
        EXPECT_EQ(b.Next(3, 0.5, true), c.next) << c.before << " " << c.last;
    }
}

// Aiming needs both samples beyond to fall towards the bracket: with one
// side only, the probes are those of a crossing with no samples beyond.
TEST(Crossing, APoleIsAimedAtOnlyWhereBothSamplesBeyondShowIt) {
    const Function pole = [](double s) { return 1 / (s - 0.25); };
    const double away = 100;  // |f| beyond larger than at the bracket: no growth towards it on that side
    Counted blind{pole}, before_only{pole}, after_only{pole}, both{pole};
    Crossing(blind, 0, pole(0), pole(1), kNaN, kNaN, false, false);
    Crossing(before_only, 0, pole(0), pole(1), pole(-1), away, false, false);
    Crossing(after_only, 0, pole(0), pole(1), -away, pole(2), false, false);
    Crossing(both, 0, pole(0), pole(1), pole(-1), pole(2), false, false);
    EXPECT_EQ(before_only.used, blind.used);
    EXPECT_EQ(after_only.used, blind.used);
    EXPECT_NE(both.used, blind.used);
}

// Growths must come in a row: a value on the line of 1/f that does not
// double its end starts the count again.
TEST(Crossing, APolesGrowthsCountOnlyInARow) {
    // The bracket [0, 1] with f -1 and 1: 1/f runs from -1 to 1, so f on the
    // line of 1/f is 1 / (2c - 1), and each value below doubles the end it
    // replaces (the end's 1) but the one at 0.9 (1.25).
    const Bracket b{0, 1, -1, 1};
    const auto on_line = [](double c) { return 1 / (2 * c - 1); };
    PoleWatch interrupted(1, false), in_a_row(1, false);
    for (const double c : {0.4, 0.45, 0.9, 0.48, 0.49}) EXPECT_FALSE(interrupted.Note(b, c, on_line(c))) << c;
    EXPECT_FALSE(in_a_row.Note(b, 0.4, on_line(0.4)));
    EXPECT_FALSE(in_a_row.Note(b, 0.45, on_line(0.45)));
    EXPECT_TRUE(in_a_row.Note(b, 0.49, on_line(0.49)));  // the third, 50 > 16 times the larger sample
}

// A value lies on the line of 1/f within a quarter of 1/f's change across
// the bracket: one that has grown past its end and lies a fifth of that
// change off the line keeps the aim at a pole, three tenths off does not.
// The bracket [0, 1] with f -1 and 1: 1/f's line runs from -1 to 1.
TEST(Crossing, APolesValuesLieOnTheLineOfOneOverFWithinAQuarterOfItsChange) {
    const Bracket b{0, 1, -1, 1};
    const double c = 0.45, line = 2 * c - 1;
    for (const auto& [off, on] : {std::pair{0.2, true}, std::pair{0.3, false}}) {
        PoleWatch watch(1, false);
        const double value = 1 / (line - off * 2);  // below -1: grown past the end it replaces
        watch.Note(b, c, value);
        EXPECT_EQ(watch.Aiming(), on) << off << " of the change off the line";
    }
}

// The probe aimed at a pole: where the line through 1/f at the last two
// probes meets 0 if that lies inside the bracket, else where the line
// through 1/f at the bracket's ends does.
TEST(Crossing, APolesAimFallsBackOnTheEndsLine) {
    Bracket b{0.2, 1, 5, -1};
    b.previous = 0.5, b.g_previous = 4, b.last = 0.6, b.g_last = 2;  // 1/f: 0.25, 0.5, meeting 0 at 0.4
    EXPECT_DOUBLE_EQ(PoleWatch::Aim(b), 0.4);
    b.previous = 0.2, b.g_previous = 10, b.last = 0.3, b.g_last = 5;  // 1/f: 0.1, 0.2, meeting 0 at 0.1
    // 1/f at the ends: 0.2 at 0.2, -1 at 1, meeting 0 a sixth of the way.
    EXPECT_DOUBLE_EQ(PoleWatch::Aim(b), 0.2 + 0.8 / 6);
    b.previous = 0.5, b.g_previous = -1, b.last = 0.75, b.g_last = -2;  // 1/f: -1, -0.5, meeting 0 at 1, an end
    EXPECT_DOUBLE_EQ(PoleWatch::Aim(b), 0.2 + 0.8 / 6);
}

// Every probe lies strictly inside its bracket, even where the secant
// rounds onto an end: f of 1e-20 at the sample 5 puts the samples' secant
// at 5 + 1e-20, which is 5.
TEST(Crossing, NoProbeFallsOnABracketsEnd) {
    std::vector<double> probes;
    Counted g{[&](double s) {
        probes.push_back(s);
        return s <= 5 ? 1e-20 : 5 - s;
    }};
    const auto pixel = Crossing(g, 5, g.g(5), g.g(6), g.g(4), g.g(7), false, false);
    probes.erase(probes.begin(), probes.begin() + 4);  // the samples
    ASSERT_FALSE(probes.empty());
    for (const double s : probes) {
        EXPECT_GT(s, 5);
        EXPECT_LT(s, 6);
    }
    EXPECT_EQ(pixel, 5);
}

// A jump on a sample: the bracket's other end moves towards it while that
// end stays; halving the stale end's value (Illinois) lets the secant close
// on it in a few steps, where bisection would take 40.
TEST(Crossing, AJumpOnASampleIsClosedOnQuickly) {
    for (const int s0 : {0, 400}) {
        const Function upper = [=](double s) {
            return s < s0 + 1 ? 0.5 - (s0 + 1 - s) / 59 : -0.5 + (s - s0 - 1) / 59;
        };
        const Function lower = [=](double s) { return s <= s0 ? 0.5 - (s0 - s) / 59 : -0.5 + (s - s0) / 59; };
        for (const Function& jump : {upper, lower}) {
            Counted g{jump};
            EXPECT_EQ(Cross(g, s0), std::nullopt);
            EXPECT_LE(g.used, 20) << s0;
        }
    }
}

TEST(Crossing, IsNotNarrowedOntoAPaintedPixel) {
    // Curved, so that no probe lands on the zero itself.
    const Function line = [](double s) { return s - 0.3 + 0.5 * (s - 0.3) * (s - 0.3); };
    Counted g{line};
    EXPECT_EQ(Cross(g, 0, /*lo_painted=*/true, false), std::nullopt);  // its pixel is painted
    Counted h{line};
    EXPECT_EQ(Cross(h, 0, false, /*hi_painted=*/true), 0);
}

// f curves so that the samples' secant crosses at 0.665 while the zero is
// at 0.45: over budget, a crossing takes the side its bracket has settled
// on, or else the samples' secant, as marching squares would.
TEST(Crossing, OverBudgetTakesTheSettledSideOrTheSamplesSecant) {
    const Function concave = [](double s) { return (s - 0.45) - 0.8 * (s - 0.45) * (s - 0.45); };
    const auto with_budget = [&](int budget) {
        Counted g{concave, budget};
        return Cross(g);
    };
    EXPECT_EQ(with_budget(0), 1);  // the secant through the samples
    EXPECT_EQ(with_budget(1), 1);  // the first probe, at that secant, leaves the side open
    EXPECT_EQ(with_budget(2), 0);  // the second, at the boundary, settles it
    EXPECT_EQ(with_budget(1000), 0);
    // An infinite sample puts the samples' zero at the other one.
    const Function infinite_low = [](double s) { return s <= 0 ? -kInf : s - 0.2; };
    const Function infinite_high = [](double s) { return s >= 1 ? kInf : s - 0.8; };
    Counted low{infinite_low, 0}, high{infinite_high, 0};
    EXPECT_EQ(Cross(low), 1);
    EXPECT_EQ(Cross(high), 0);
}

// ---- Touching zeros ----

struct TouchCase {
    std::string name;
    Function g;
    std::optional<int> pixel;
};

void PrintTo(const TouchCase& c, std::ostream* out) { *out << c.name; }

// The dip is the sample at 1, between those at 0 and 2.
std::optional<int> TouchAt1(Counted& g) { return Touch(g, 1, g.g(0), g.g(1), g.g(2)); }

std::vector<TouchCase> TouchCases() {
    // (s - 1.2)^2 has the smaller neighbour 0.64 (at 2).
    const double scale = 0.64;
    std::vector<TouchCase> cases{
        {"Parabola", [](double s) { return (s - 1.2) * (s - 1.2); }, 1},
        {"ParabolaLiftedHalfTheTolerance", [=](double s) { return (s - 1.2) * (s - 1.2) + 0.5 * kMillionth * scale; },
         1},
        {"ParabolaLiftedTwiceTheTolerance", [=](double s) { return (s - 1.2) * (s - 1.2) + 2 * kMillionth * scale; },
         std::nullopt},
        {"ParabolaClearlyAboveZero", [](double s) { return (s - 1.2) * (s - 1.2) + 0.01; }, std::nullopt},
        {"NegativeParabola", [](double s) { return -(s - 0.7) * (s - 0.7); }, 1},
        {"CornerTouching", [](double s) { return std::fabs(s - 1.3); }, 1},
        {"CornerAbove", [](double s) { return std::fabs(s - 1.3) + 0.05; }, std::nullopt},
        {"QuarticTouching", [](double s) { return std::pow(s - 0.8, 4); }, 1},
        {"PoleBesideTheDip", [](double s) { return s <= 0 ? kInf : (s - 1.2) * (s - 1.2); }, 1},
        {"NaNOnTheWay", [](double s) { return std::fabs(s - 1.2) < 0.1 ? kNaN : (s - 1.2) * (s - 1.2); }, std::nullopt},
    };
    // Corners a few 1e-7 pixel from the boundary at 1.5, five times steeper
    // on the side away from the zero: |f| just either side of the boundary
    // tells the side; half a pixel away the steeper side would win.
    for (const double offset : {-3e-7, 3e-7}) {
        const double zero = 1.5 + offset;
        cases.push_back({offset < 0 ? "AsymmetricCornerJustLeftOfABoundary" : "AsymmetricCornerJustRightOfABoundary",
                         [=](double s) {
                             const double d = s - zero;
                             return (d < 0) == (offset < 0) ? std::fabs(d) : 0.2 * std::fabs(d);
                         },
                         plot::tracer::PixelOf(zero)});
    }
    // Flat touching zeros near the boundary between pixels 0 and 1 (at
    // 0.5) and pixels 1 and 2 (at 1.5): the search may stop up to
    // kMillionth^(1/4) = 0.03 pixel from a quartic zero, so within 0.05
    // of a boundary its side is told by |f| beside the boundary.
    for (double zero : {0.47, 0.49, 0.51, 0.53, 1.46, 1.48, 1.52, 1.54}) {
        cases.push_back({"QuarticNearTheBoundaryAt" + std::to_string(int(zero * 100)) + "hundredths",
                         [=](double s) { return std::pow(s - zero, 4); }, plot::tracer::PixelOf(zero)});
    }
    return cases;
}

class TouchTest : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchTest, FindsTheTouchingZeroOrGivesUp) {
    Counted g{GetParam().g};
    EXPECT_EQ(TouchAt1(g), GetParam().pixel);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TouchTest, ::testing::ValuesIn(TouchCases()),
                         [](const auto& info) { return info.param.name; });

// A smooth positive minimum clearly above zero: the parabola through the
// samples lands on it at once, and as Brent's steps narrow the bracket
// around it |f| stays above what a zero allows (4 x 0.64 x the width).
TEST(Touch, GivesUpOnAClearlyPositiveMinimumWithinAFewSteps) {
    for (const double lift : {0.01, 1.0}) {
        Counted g{[=](double s) { return (s - 1.2) * (s - 1.2) + lift; }};
        EXPECT_EQ(TouchAt1(g), std::nullopt);
        EXPECT_LE(g.used, 6) << lift;
    }
}

// A corner 0.05 above zero: towards a zero |f| would fall with the width,
// so the search gives up once the bracket is under 0.05 / (4 x 0.75), about
// ten golden steps from two pixels, not the 45 to Brent's narrowest.
TEST(Touch, GivesUpOnACornerAboveZeroOnceItCannotFallToZero) {
    Counted g{[](double s) { return std::fabs(s - 1.3) + 0.05; }};
    EXPECT_EQ(TouchAt1(g), std::nullopt);
    EXPECT_LE(g.used, 20);
}

// The give-up rule's rate, from both sides: a corner at -0.45 whose far
// side is three times as steep as its near one comes down within 4 x the
// smaller neighbour x the width and is found; twelve times as steep, it
// stays above that and is given up for a cusp, as the known limits say.
TEST(Touch, GivesUpWhereFStaysAboveFourTimesTheSmallerNeighbourAWidth) {
    for (const auto& [steepness, found] : {std::pair{3.0, true}, std::pair{12.0, false}}) {
        const Function f = [steepness = steepness](double s) {
            return std::fabs(s + 0.45) * (s < -0.45 ? 1.0 : steepness);
        };
        const auto g = [&](double s) -> std::optional<double> { return f(s); };
        EXPECT_EQ(Touch(g, 0, f(-1), f(0), f(1)).has_value(), found) << steepness << " times as steep";
    }
}

// A touching zero within kTouchSide (0.05) of a pixel boundary is placed by
// |f| either side of the boundary, not by the minimisation's best point: a
// flat (d^8) and lopsided zero (three times steeper on the left) at 0.475,
// 0.025 from the boundary, whose best point lands across it.
TEST(Touch, AZeroNearAPixelBoundaryIsPlacedOnItsOwnSide) {
    const Function f = [](double s) { return std::pow(s - 0.475, 8) * (s < 0.475 ? 3.0 : 1.0); };
    const auto g = [&](double s) -> std::optional<double> { return f(s); };
    EXPECT_EQ(Touch(g, 0, f(-1), f(0), f(1)), std::optional<int>(0));
}

// ---- The look ----

TEST(Look, SignsAreComparedNotMultiplied) {
    EXPECT_TRUE(Opposite(-1e-300, 1e-300));
    EXPECT_TRUE(Opposite(-kInf, 1));
    EXPECT_FALSE(Opposite(0, 1));
    EXPECT_FALSE(Opposite(-1, 0));
    EXPECT_FALSE(Opposite(-0.0, 1));
    EXPECT_FALSE(Opposite(kNaN, 1));
    EXPECT_TRUE(SameSign(-1e-300, -1e-300));
    EXPECT_FALSE(SameSign(0, 0));
    EXPECT_FALSE(SameSign(kNaN, kNaN));
}

struct DipCase {
    double before, middle, after;
    bool dip;
};

void PrintTo(const DipCase& c, std::ostream* out) { *out << c.before << " " << c.middle << " " << c.after; }

class DipTest : public ::testing::TestWithParam<DipCase> {};

TEST_P(DipTest, AsksForAMinimumNoDeeperThanItsCurvature) {
    const DipCase& c = GetParam();
    EXPECT_EQ(IsDip(c.before, c.middle, c.after), c.dip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DipTest,
    ::testing::Values(DipCase{4, 1, 4, true},
                      // The second difference equal to the middle, and just below it.
                      DipCase{1.5, 1, 1.5, true}, DipCase{1.49, 1, 1.49, false},
                      DipCase{2, 1, 0.999, false}, DipCase{2, 1, 1, true},  // ties go to the first
                      DipCase{1, 1, 2, false}, DipCase{-4, -1, -4, true}, DipCase{4, 1, -4, false},
                      DipCase{-4, 1, 4, false}, DipCase{4, 0, 4, false}, DipCase{kInf, 1, 4, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Look, ReasonsNameEachNeighbour) {
    // Rows above, here and below around column 0, at [-1 .. 1].
    const auto reasons = [](std::vector<double> above, std::vector<double> here, std::vector<double> below) {
        return Reasons(above.data() + 1, here.data() + 1, below.data() + 1, 0);
    };
    EXPECT_EQ(reasons({1, 1, 1}, {1, 1, 1}, {1, 1, 1}), 0);
    EXPECT_EQ(reasons({1, 1, 1}, {1, 0, 1}, {1, 1, 1}), kZero);
    EXPECT_EQ(reasons({1, 1, 1}, {1, 1, -1}, {1, 1, 1}), kRowPair);
    EXPECT_EQ(reasons({1, 1, 1}, {-1, 1, 1}, {1, 1, 1}), 0);  // the pair to the left is its neighbour's
    EXPECT_EQ(reasons({1, 1, 1}, {1, 1, 1}, {1, -1, 1}), kColumnPair);
    EXPECT_EQ(reasons({1, -1, 1}, {1, 1, 1}, {1, 1, 1}), 0);  // the pair above is the row above's
    EXPECT_EQ(reasons({1, 1, 1}, {4, 1, 4}, {1, 1, 1}), kRowDip);
    EXPECT_EQ(reasons({1, 4, 1}, {1, 1, 1}, {1, 4, 1}), kColumnDip);
}

// The vectorised look marks every sample that Reasons gives a reason, each
// case with one reason alone: a column pair whose product underflows to -0
// (the product along the row stays positive), and a dip along the column
// only.
TEST(Look, LookAtRowMarksWhatReasonsMarks) {
    const struct {
        const char* name;
        std::vector<double> above, here, below;
        std::uint8_t reasons;
    } cases[] = {
        {"a column pair underflowing", {1e100, 1e100, 1e100}, {1e-171, 1e-170, 1e-150}, {1, -1e-175, 1}, kColumnPair},
        {"a dip along the column", {4, 4, 4}, {0.5, 1, 0.5}, {4, 4, 4}, kColumnDip},
        {"a dip along the row", {0.5, 0.5, 0.5}, {4, 1, 4}, {0.5, 0.5, 0.5}, kRowDip},
        {"a zero", {1, 1, 1}, {1, 0, 1}, {1, 1, 1}, kZero},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Reasons(c.above.data() + 1, c.here.data() + 1, c.below.data() + 1, 0), c.reasons) << c.name;
        double look = 0;
        LookAtRow(c.above.data() + 1, c.here.data() + 1, c.below.data() + 1, 0, 1, &look);
        EXPECT_NE(look, 0) << c.name;
    }
}

// ---- Small closed curves ----

TEST(SmallCurves, IsolatedAsksForTheLowestOfNineWithinItsCurvature) {
    const auto isolated = [](std::vector<double> block) {
        return Isolated(block.data(), block.data() + 3, block.data() + 6);
    };
    EXPECT_TRUE(isolated({4, 4, 4, 4, 1, 4, 4, 4, 4}));
    EXPECT_FALSE(isolated({1, 4, 4, 4, 1, 4, 4, 4, 4}));  // a tie before it goes to the first
    EXPECT_TRUE(isolated({4, 4, 4, 4, 1, 4, 4, 4, 1}));   // a tie after it does not
    EXPECT_FALSE(isolated({4, 4, 4, 4, 1, 4, 4, 4, -4}));
    // Deeper than every curvature around it: no curve a parabola could hide.
    EXPECT_TRUE(isolated({1.5, 1.5, 1.5, 1.5, 1, 1.5, 1.5, 1.5, 1.5}));
    EXPECT_FALSE(isolated({1.4, 1.4, 1.4, 1.4, 1, 1.4, 1.4, 1.4, 1.4}));
}

// A circle of radius r pixels around (10.3, 20.6) on the lattice: the
// pixels it passes through, and no others.
TEST(SmallCurves, ResampleMarksTheOvalsPixels) {
    const auto pixels_of = [](double radius) {
        std::set<std::pair<int, int>> marked;
        Resample(
            10, 20, [=](double c, double r) { return std::hypot(c - 10.3, r - 20.6) - radius; },
            [&](int c, int r) { marked.insert({c, r}); });
        return marked;
    };
    EXPECT_TRUE(expected::SamePixels(pixels_of(0.3), {{10, 20}, {11, 20}, {10, 21}, {11, 21}}));
    // Around one lattice point ((10.25, 20.625), 0.056 away), inside pixel
    // (10, 21); a lattice of quarters would pass it by.
    EXPECT_TRUE(expected::SamePixels(pixels_of(0.09), {{10, 21}}));
    // Between lattice points.
    EXPECT_TRUE(pixels_of(0.02).empty());
}

// A lattice point where f is exactly 0 marks its own pixel, though no sign
// changes around it: (10 - 1 + 3/8, 20 - 1 + 13/8) lies in pixel (9, 21).
TEST(SmallCurves, ResampleMarksAnExactZeroOnTheLattice) {
    std::set<std::pair<int, int>> marked;
    Resample(
        10, 20, [](double c, double r) { return c == 9.375 && r == 20.625 ? 0.0 : 1.0; },
        [&](int c, int r) { marked.insert({c, r}); });
    EXPECT_EQ(marked, (std::set<std::pair<int, int>>{{9, 21}}));
}

// ---- The scan's state ----

TEST(ScanState, PaintedRowsKeepThreeRowsAroundTheScan) {
    PaintedRows painted(100, 10);
    painted.Begin(0);
    painted.Record(99, 0);
    painted.Record(100, 0);  // off the canvas
    painted.Record(0, 1);
    EXPECT_TRUE(painted.Painted(99, 0));
    EXPECT_FALSE(painted.Painted(100, 0));
    EXPECT_FALSE(painted.Painted(-1, 0));
    EXPECT_TRUE(painted.Painted(0, 1));
    painted.Begin(1);  // row 2 is cleared; rows 0 and 1 stay
    EXPECT_TRUE(painted.Painted(99, 0));
    painted.Record(5, 2);
    painted.Begin(2);  // row 3 takes row 0's place
    EXPECT_FALSE(painted.Painted(99, 3));
    EXPECT_TRUE(painted.Painted(0, 1));
    EXPECT_TRUE(painted.Painted(5, 2));
}

TEST(ScanState, TheBudgetOpensAQuarterThenARowsShareAtATime) {
    // 10 x 10 pixels and 100 samples: 300 evaluations beyond them.
    Budget budget(10, 10, 100);
    budget.Grant(0);  // 75 open from the start, and one share of 22.5
    EXPECT_TRUE(budget.Spend(97));
    EXPECT_FALSE(budget.Spend(1));
    EXPECT_TRUE(budget.Exhausted());
    budget.Grant(9);
    EXPECT_TRUE(budget.Spend(300 - 97));
    EXPECT_FALSE(budget.Spend(1));
}

}  // namespace
