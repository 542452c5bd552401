// Fuzzes the implicit-curve tracer: a canvas of 0 to 160 pixels a side, and
// a function from a small family with poles, jumps, NaN, infinities, exact
// zeros and touching zeros, with fuzzed coefficients. On every input the
// tracer must end, paint only in the pen colour (the canvas clips, and the
// sanitizers see any write outside it), and stay within its budget of
// evaluations. For the continuous kinds, every pair of neighbouring pixel
// centres whose samples have opposite signs has one of its two pixels
// painted, as marching squares on the same samples would.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "plot/implicit_tracer.h"
#include "support/sign_changes.h"

namespace {

double Coefficient(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return in.ConsumeFloatingPointInRange(-8.0, 8.0);
        case 1: return in.PickValueInArray({0.0, 1.0, -1.0, 0.5, 2.0, 1e-300, 1e300});
        case 2:
            return in.PickValueInArray({std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::denorm_min()});
        default: return in.ConsumeFloatingPoint<double>();
    }
}

struct Function {
    int kind;
    // No pole, jump or NaN, and no more than three zero lines a pixel:
    // every change of sign between samples is a zero that can be found.
    // (At frequencies of 1e300 a sine is noise at every scale doubles have;
    // coefficients near the top of the range overflow to infinity.)
    bool Continuous(const plot::Frame& frame) const {
        const bool resolved = std::fabs(a) <= 3 * M_PI * frame.XStep() && std::fabs(b) <= 3 * M_PI * frame.YStep();
        const bool finite = std::fabs(a) <= 1e300 && std::fabs(b) <= 1e300 && std::fabs(c) <= 1e300;
        return finite && (kind == 0 || kind == 5 || kind == 9 || (kind == 7 && resolved));
    }
    double a, b, c;
    double operator()(double x, double y) const {
        switch (kind) {
            case 0: return a * x * x + b * y * y - c;                  // conics
            case 1: return 1 / (a * x + b * y - c);                    // a pole along a line
            case 2: return y - std::floor(a * x) / (b == 0 ? 1 : b);   // stairs: jumps
            case 3: return std::sqrt(a * x - c) - b * y;               // NaN on one side
            case 4: return std::log(std::fabs(a * x)) - b * y - c;     // -infinity on an axis
            case 5: return std::pow(a * x + b * y - c, 2);             // a touching zero
            case 6: return std::tan(a * x) - b * y + c;                // roots and poles
            case 7: return std::sin(a * x) * std::sin(b * y) - c;      // ovals and ripples
            case 8: return (x < a ? -HUGE_VAL : HUGE_VAL) * (1 + b * y * y);  // an infinite step
            default: return a;                                         // constant: 0 paints all
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int width = in.ConsumeIntegralInRange(0, 160), height = in.ConsumeIntegralInRange(0, 160);
    Function f{in.ConsumeIntegralInRange(0, 9), 0, 0, 0};
    f.a = Coefficient(in), f.b = Coefficient(in), f.c = Coefficient(in);

    constexpr raster::Color kPaper{0x12, 0x34, 0x56}, kPen{0xfe, 0xdc, 0xba};
    raster::Canvas canvas(width, height, kPaper);
    canvas.SetPenColor(kPen);
    const plot::TraceStats stats = plot::TraceImplicitCurve(f, plot::Frame{width, height}, canvas);

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const raster::Color c = canvas.PixelAt(x, y);
            if (c != kPaper && c != kPen) std::abort();
        }
    }
    const plot::Frame frame{width, height};
    if (f.Continuous(frame) && width / 10 && height / 10) {
        const auto sample = [&](int c, int r) { return f(frame.PixelToX(c), frame.PixelToY(r)); };
        const auto painted = [&](int c, int r) { return canvas.PixelAt(c, r) == kPen; };
        if (!expected::UnpaintedSignChanges(width, height, sample, painted).empty()) std::abort();
    }
    // Four evaluations per pixel, or just the samples (with their margin)
    // where a canvas is so small that they are more.
    const std::size_t pixels = std::size_t(width) * height;
    const std::size_t samples = (width / 10 && height / 10) ? std::size_t(width + 2) * (height + 2) : 0;
    if (stats.evaluations > std::max(4 * pixels, samples)) std::abort();
    return 0;
}
