#pragma once

// Touching zeros: where |f| dips between samples of one sign, whether it
// comes down to 0 (a curve that touches the row or the column without
// crossing it) or turns at a positive minimum. Brent's minimisation of |f|
// over the two pixels around the dip, from the parabola through the three
// samples, which a smooth touching zero fits at once; it gives up where |f|
// stays above what a zero allows (kFallRate).

#include <algorithm>
#include <cmath>
#include <optional>

#include "plot/tracer/crossing.h"

namespace plot::tracer {

// |f| at a touching zero against the dip's smaller neighbour: a minimum that
// a millionth of f's size would bring to 0 is drawn as one (Known limits).
constexpr double kTouch = 1e-6;
// Towards a zero |f| falls at least as fast as the bracket narrows (a corner
// linearly): above kFallRate x smaller neighbour x width, no zero. 4 leaves
// room for a larger neighbour twice the smaller across the two pixels.
constexpr double kFallRate = 4;
// Brent's smallest move (pixels), far below kTouchSide. No narrowest
// bracket is needed: a minimum above kTouch of its neighbour gives up by
// kFallRate once the bracket is narrower than kTouch / kFallRate (2.5e-7).
constexpr double kMoveTolerance = 1e-10;
// A backstop: 60 golden steps alone narrow 2 pixels to 6e-13.
constexpr int kTouchSteps = 60;
// A touching zero this close to a pixel boundary is placed by |f| kTouchProbe
// either side of it (far above the doubles' step, 1.5e-11 at column 100000):
// d^4 comes down to kTouch up to 0.03 pixel from its zero.
constexpr double kTouchSide = 0.05;
constexpr double kTouchProbe = 1e-7;

// The pixel of a touching zero found near x. Close to the boundary between
// two pixels, which side it lies on is where |g| falls.
template <typename G>
std::optional<int> TouchPixel(G&& g, double x) {
    const double boundary = std::floor(x) + 0.5;
    if (std::fabs(x - boundary) > kTouchSide) return PixelOf(x);
    const std::optional<double> left = g(boundary - kTouchProbe), right = g(boundary + kTouchProbe);
    if (!left || !right || std::fabs(*left) == std::fabs(*right)) return PixelOf(x);
    return std::fabs(*left) < std::fabs(*right) ? PixelOf(boundary - kTouchProbe) : PixelOf(boundary + kTouchProbe);
}

// Brent's minimisation of |g| on [s - 1, s + 1] from the dip at s: the pixel
// where |g| comes down to zero, if it does (g gives no value once the budget
// is spent). It keeps the three lowest points seen; a parabolic step must
// undercut half the step before the last.
template <typename G>
std::optional<int> Touch(G&& g, int s, double before, double middle, double after) {
    constexpr double kGolden = 0.3819660112501051;  // (3 - sqrt 5) / 2
    // The smaller neighbour's size: a pole beside the dip makes the other
    // huge or infinite, and says nothing of how deep the dip is.
    const double scale =
        std::isfinite(before) && std::fabs(before) < std::fabs(after) ? std::fabs(before) : std::fabs(after);
    if (!std::isfinite(scale)) return std::nullopt;  // poles on both sides
    double low = s - 1.0, high = s + 1.0;
    double best = s, second = s + 1.0, third = s - 1.0;
    double g_best = std::fabs(middle), g_second = std::fabs(after), g_third = std::fabs(before);
    double step = 0, step_before = 1;
    for (int i = 0; i < kTouchSteps; ++i) {
        if (g_best <= kTouch * scale) return TouchPixel(g, best);
        if (g_best > kFallRate * (high - low) * scale) return std::nullopt;
        bool parabolic = false;
        if (std::fabs(step_before) > kMoveTolerance) {
            // The parabola through the three points: its vertex is best + numerator / denominator.
            const double r = (best - second) * (g_best - g_third);
            double denominator = (best - third) * (g_best - g_second);
            double numerator = (best - third) * denominator - (best - second) * r;
            denominator = 2 * (denominator - r);
            if (denominator > 0) numerator = -numerator;
            denominator = std::fabs(denominator);
            const double undercut = step_before;
            step_before = step;
            if (std::fabs(numerator) < std::fabs(0.5 * denominator * undercut) &&
                numerator > denominator * (low - best) && numerator < denominator * (high - best)) {
                step = numerator / denominator;
                parabolic = true;
            }
        }
        if (!parabolic) {  // a golden-section step into the larger part
            step_before = (best < 0.5 * (low + high) ? high : low) - best;
            step = kGolden * step_before;
        }
        // The smallest move stays inside the bracket, and so within a pixel
        // of the dip: the reach the cells' proof grants a search.
        const double probe = std::clamp(
            best + (std::fabs(step) >= kMoveTolerance ? step : (step > 0 ? kMoveTolerance : -kMoveTolerance)), low,
            high);
        const std::optional<double> value = g(probe);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        const double g_probe = std::fabs(*value);
        if (g_probe <= g_best) {  // the probe is the new best; the bracket closes on it
            (probe < best ? high : low) = best;
            third = second;
            g_third = g_second;
            second = best;
            g_second = g_best;
            best = probe;
            g_best = g_probe;
        } else {
            (probe < best ? low : high) = probe;
            if (g_probe <= g_second || second == best) {
                third = second;
                g_third = g_second;
                second = probe;
                g_second = g_probe;
            } else if (g_probe <= g_third || third == best || third == second) {
                third = probe;
                g_third = g_probe;
            }
        }
    }
    return std::nullopt;
}

}  // namespace plot::tracer
