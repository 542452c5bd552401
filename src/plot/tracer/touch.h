#pragma once

// Touching zeros: where |f| dips between samples of one sign, whether it
// comes down to 0 (a curve that touches the row or the column there without
// crossing it) or turns at a positive minimum.
//
// Brent's minimisation of |f| over the two pixels around the dip, starting
// with the parabola through the three samples, which a smooth touching zero
// fits at once. It gives up on a positive minimum: when |f| stays above what
// a zero allows for the bracket's width (kFallRate), or when |f| twice
// running matches the parabola fitted to it at a value clearly above zero
// and rises on both sides of that point.

#include <cmath>
#include <optional>

#include "plot/tracer/crossing.h"

namespace plot::tracer {

// |f| at a touching zero, against the dip's smaller neighbour: one part in a
// million. A positive minimum below it is drawn as a zero (Known limits): f
// changed by a millionth of its size there would touch 0.
constexpr double kTouch = 1e-6;
// Towards a zero |f| falls at least as fast as the bracket narrows
// (linearly at a corner such as |g|, faster where f is smooth), from at most
// the larger neighbour across the two pixels: above kFallRate times the
// smaller neighbour times the width in pixels, the minimum is a positive
// one. 4 leaves room for a larger neighbour up to twice the smaller.
constexpr double kFallRate = 4;
// A parabola's agreement is trusted only at a value this far above kTouch
// (against the smaller neighbour), where it cannot be a zero's rounding...
constexpr double kNoTouch = 1e-3;
// ... to within a quarter of the value: a corner such as |h| along one of
// its sides is a line, which a parabola through three of its points misses
// by more once the points straddle the tip.
constexpr double kParabolaAgrees = 0.25;
// ... and |f| is then compared this far (in pixels) either side of the
// probe: a positive minimum rises there, a corner's tip falls on one side.
constexpr double kMinimumProbe = 1e-3;
// Brent's smallest move, and the bracket at which it stops, in pixels: far
// below any pixel boundary the zero could be placed against (kTouchSide).
constexpr double kMoveTolerance = 1e-10;
constexpr double kNarrowest = 1e-9;
// Steps of the search: a parabolic step converges superlinearly, a golden
// one shrinks the bracket by 0.618; 60 golden steps alone narrow 2 pixels to
// 6e-13, below kNarrowest.
constexpr int kTouchSteps = 60;
// A touching zero this close to a pixel boundary, in pixels, is placed by
// |f| kTouchProbe either side of the boundary: the search stops within
// about kNarrowest of the zero, and Brent's last steps can land on either
// side of a zero so near the boundary.
constexpr double kTouchSide = 0.05;
constexpr double kTouchProbe = 1e-7;

// The parabola through three points, at t.
inline double Parabola(double x0, double f0, double x1, double f1, double x2, double f2, double t) {
    const double d01 = (f1 - f0) / (x1 - x0), d12 = (f2 - f1) / (x2 - x1);
    return f0 + d01 * (t - x0) + (d12 - d01) / (x2 - x0) * (t - x0) * (t - x1);
}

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

// Brent's minimisation of |g| on [s - 1, s + 1], from the dip at s between
// neighbours `before` and `after`: the pixel where |g| comes down to zero,
// if it does. g(s) gives an optional value, none when the budget is spent.
// It keeps the three lowest points seen, `best`, `second` and `third`, with
// |g| at each; `step` is the last move and `step_before` the one before,
// which a parabolic step must undercut by half to be taken.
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
    int agreed = 0;
    for (int i = 0; i < kTouchSteps; ++i) {
        if (g_best <= kTouch * scale) return TouchPixel(g, best);
        if (g_best > kFallRate * (high - low) * scale || high - low < kNarrowest) return std::nullopt;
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
        const double probe =
            best + (std::fabs(step) >= kMoveTolerance ? step : (step > 0 ? kMoveTolerance : -kMoveTolerance));
        const std::optional<double> value = g(probe);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        const double g_probe = std::fabs(*value);
        const bool agrees = parabolic && g_probe > kNoTouch * scale &&
                            std::fabs(g_probe - Parabola(third, g_third, second, g_second, best, g_best, probe)) <=
                                kParabolaAgrees * g_probe;
        agreed = agrees ? agreed + 1 : 0;
        if (agreed == 2) {
            const std::optional<double> left = g(probe - kMinimumProbe), right = g(probe + kMinimumProbe);
            if (!left || !right) return std::nullopt;
            if (std::fabs(*left) >= g_probe && std::fabs(*right) >= g_probe) return std::nullopt;
            agreed = 0;
        }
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
