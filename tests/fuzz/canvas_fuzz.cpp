// Fuzzes the canvas and the world-to-pixel mapping: a surface of 0 to 4,000
// pixels a side, then a sequence of operations with coordinates over the
// whole 32-bit range and world values including huge ones, NaN and
// infinities. Sanitizers report memory and undefined behaviour; the
// fuzzer's per-input timeout catches work not justified by clipped output.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "plot/frame.h"
#include "raster/canvas.h"

namespace {

// A renderer with a box of the text's length, so text-out's clipping of
// its box is fuzzed without fonts.
class BoxRenderer final : public raster::TextRenderer {
public:
    raster::TextExtent Measure(std::string_view text) override { return {static_cast<int>(text.size()) * 7, 13}; }
    void Draw(raster::Canvas& canvas, int x, int y, std::string_view text, raster::Color ink) override {
        const raster::Color brush = canvas.BrushColor();
        canvas.SetBrushColor(ink);
        canvas.FillRect(x + 1, y + 1, x + static_cast<int>(text.size()) * 7 - 1, y + 12);
        canvas.SetBrushColor(brush);
    }
};

int AnyInt(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return in.ConsumeIntegralInRange(-20, 4020);  // on and around the surface
        case 1: return in.PickValueInArray({INT32_MIN, INT32_MIN + 1, -1, 0, INT32_MAX - 1, INT32_MAX});
        default: return in.ConsumeIntegral<int>();
    }
}

double AnyWorld(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 2)) {
        case 0: return in.ConsumeFloatingPointInRange(-10.0, 10.0);
        case 1:
            return in.PickValueInArray({std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(), 1e300, -1e300, 9.3e18, -9.3e18,
                                        std::numeric_limits<double>::denorm_min(), 0.5, -0.5, 2.5});
        default: return in.ConsumeFloatingPoint<double>();
    }
}

raster::Color AnyColor(FuzzedDataProvider& in) {
    return {in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>(), in.ConsumeIntegral<std::uint8_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Mostly small surfaces, so that many runs fit in the time; large ones
    // up to 4,000 a side as well.
    const bool large = in.ConsumeIntegralInRange(0, 7) == 0;
    const int width = in.ConsumeIntegralInRange(0, large ? 4000 : 80);
    const int height = in.ConsumeIntegralInRange(0, large ? 4000 : 80);
    raster::Canvas canvas(width, height, raster::kWhite, std::make_unique<BoxRenderer>());
    const plot::Frame frame{width, height};
    for (int op = 0; op < 64 && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: canvas.SetPenColor(AnyColor(in)); break;
            case 1: canvas.SetBrushColor(AnyColor(in)); break;
            case 2: {
                const int l = AnyInt(in), t = AnyInt(in), r = AnyInt(in), b = AnyInt(in);
                canvas.FillRect(l, t, r, b);
                break;
            }
            case 3: {
                const int x1 = AnyInt(in), y1 = AnyInt(in), x2 = AnyInt(in), y2 = AnyInt(in);
                canvas.Line(x1, y1, x2, y2);
                break;
            }
            case 4: {
                const int x = AnyInt(in), y = AnyInt(in);
                canvas.TextOut(x, y, in.ConsumeRandomLengthString(8));
                break;
            }
            case 5: {
                // The mapping is total: the offset is rounded half to even
                // into 64 bits (NaN to 0, beyond the range saturated), added
                // to the centre and cut to 32 bits.
                const double x = AnyWorld(in), y = AnyWorld(in);
                const std::int64_t ox = plot::RoundHalfEven(x * frame.XStep());
                const std::int64_t oy = plot::RoundHalfEven(y * frame.YStep());
                const auto cut = [](std::uint64_t v) {
                    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
                };
                if (frame.XToPixel(x) !=
                    cut(static_cast<std::uint64_t>(frame.CentreX()) + static_cast<std::uint64_t>(ox)))
                    std::abort();
                if (frame.YToPixel(y) !=
                    cut(static_cast<std::uint64_t>(frame.CentreY()) - static_cast<std::uint64_t>(oy)))
                    std::abort();
                canvas.Line(frame.XToPixel(x), frame.YToPixel(y), frame.XToPixel(-x), frame.YToPixel(-y));
                break;
            }
        }
    }
    return 0;
}
