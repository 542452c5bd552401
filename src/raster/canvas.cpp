#include "raster/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace raster {

namespace {

using Wide = __int128;

// Smallest integer >= a / b, for b > 0.
Wide CeilDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

int ClampToInt(std::int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
}

class HeapMemory final : public PixelMemory {
public:
    explicit HeapMemory(std::size_t words) : words_(words) {}
    std::uint32_t* Data() override { return words_.data(); }

private:
    std::vector<std::uint32_t> words_;
};

}  // namespace

Canvas::Canvas(int width, int height, Color initial, std::unique_ptr<TextRenderer> text,
               std::unique_ptr<PixelMemory> memory)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      memory_(memory ? std::move(memory)
                     : std::make_unique<HeapMemory>(static_cast<std::size_t>(width_) * height_)),
      pixels_(memory_->Data()),
      text_(std::move(text)) {
    std::fill(pixels_, pixels_ + static_cast<std::size_t>(width_) * height_, initial.ToPixel());
}

Canvas::~Canvas() = default;

void Canvas::FillRect(int left, int top, int right, int bottom) {
    const int x0 = std::max(left, 0);
    const int y0 = std::max(top, 0);
    const int x1 = std::min(right, width_);
    const int y1 = std::min(bottom, height_);
    if (x1 <= x0 || y1 <= y0) return;
    const std::uint32_t pixel = brush_.ToPixel();
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = pixels_ + static_cast<std::size_t>(y) * width_;
        std::fill(row + x0, row + x1, pixel);
    }
}

// Step i (0 <= i < n, n = max(|dx|, |dy|)) paints the major coordinate
// start + i and the minor coordinate start + round_half_up(i * dminor / n).
// That closed form lets the clip window be turned into a range of i directly,
// so a line between far-away points costs only the pixels it paints.
void Canvas::Line(int x1, int y1, int x2, int y2) {
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t adx = std::abs(dx);
    const std::int64_t ady = std::abs(dy);
    const std::int64_t n = std::max(adx, ady);
    if (n == 0 || width_ == 0 || height_ == 0) return;

    const bool x_major = adx >= ady;
    const std::int64_t major0 = x_major ? x1 : y1;
    const std::int64_t minor0 = x_major ? y1 : x1;
    const std::int64_t major_step = (x_major ? dx : dy) < 0 ? -1 : 1;
    const std::int64_t minor_step = (x_major ? dy : dx) < 0 ? -1 : 1;
    const std::int64_t d = x_major ? ady : adx;  // minor distance, <= n
    const std::int64_t major_size = x_major ? width_ : height_;
    const std::int64_t minor_size = x_major ? height_ : width_;

    // Range of i that keeps the major coordinate on the surface.
    Wide lo = 0;
    Wide hi = n;  // exclusive
    if (major_step > 0) {
        lo = std::max<Wide>(lo, -major0);
        hi = std::min<Wide>(hi, major_size - major0);
    } else {
        lo = std::max<Wide>(lo, major0 - (major_size - 1));
        hi = std::min<Wide>(hi, major0 + 1);
    }

    // Range of the minor offset k that keeps the minor coordinate on it.
    const Wide k_lo = minor_step > 0 ? -minor0 : minor0 - (minor_size - 1);
    const Wide k_hi = minor_step > 0 ? minor_size - 1 - minor0 : minor0;
    if (k_hi < k_lo) return;
    if (d == 0) {
        if (k_lo > 0 || k_hi < 0) return;
    } else {
        // k(i) = floor((2 i d + n) / 2n); k(i) >= k_lo and k(i) <= k_hi as ranges of i.
        lo = std::max(lo, CeilDiv(2 * k_lo * n - n, 2 * Wide{d}));
        hi = std::min(hi, CeilDiv(2 * (k_hi + 1) * n - n, 2 * Wide{d}));
    }
    if (hi <= lo) return;

    const std::int64_t first = static_cast<std::int64_t>(lo);
    const std::int64_t count = static_cast<std::int64_t>(hi - lo);
    const std::int64_t two_n = 2 * n;
    const Wide numerator = 2 * Wide{first} * d + n;
    std::int64_t k = static_cast<std::int64_t>(numerator / two_n);
    std::int64_t remainder = static_cast<std::int64_t>(numerator % two_n);
    std::int64_t major = major0 + major_step * first;
    const std::uint32_t pixel = pen_.ToPixel();
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t minor = minor0 + minor_step * k;
        if (x_major) {
            SetPixel(static_cast<int>(major), static_cast<int>(minor), pixel);
        } else {
            SetPixel(static_cast<int>(minor), static_cast<int>(major), pixel);
        }
        major += major_step;
        remainder += 2 * d;
        if (remainder >= two_n) {
            remainder -= two_n;
            ++k;
        }
    }
}

TextExtent Canvas::TextExtentOf(std::string_view text) {
    return text_ ? text_->Measure(text) : TextExtent{};
}

void Canvas::TextOut(int x, int y, std::string_view text) {
    if (!text_) return;
    const TextExtent extent = text_->Measure(text);
    const int right = ClampToInt(std::int64_t{x} + extent.width, INT32_MIN, INT32_MAX);
    const int bottom = ClampToInt(std::int64_t{y} + extent.height, INT32_MIN, INT32_MAX);
    FillRect(x, y, right, bottom);
    if (right > 0 && bottom > 0 && x < width_ && y < height_) {
        text_->Draw(*this, x, y, text, kBlack);
    }
}

}  // namespace raster
