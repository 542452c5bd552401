#include "raster/canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace raster {

namespace {

// Step i of a line with n steps and minor distance d (0 <= i < n, d <= n,
// both below 2^32) moves the minor coordinate k(i) = floor((2 i d + n) / 2n),
// and the walk carries on from the remainder (2 i d + n) mod 2n. Exact in 64
// bits on every machine: i * d is below 2^64, and so
// k = floor(i d / n + 1/2) = q + (2r >= n) where i d = q n + r.
struct MinorStep {
    std::int64_t k;
    std::int64_t remainder;
};
MinorStep MinorAt(std::int64_t i, std::int64_t d, std::int64_t n) {
    const std::uint64_t product = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(d);
    const auto q = static_cast<std::int64_t>(product / static_cast<std::uint64_t>(n));
    const auto r = static_cast<std::int64_t>(product % static_cast<std::uint64_t>(n));
    return 2 * r < n ? MinorStep{q, 2 * r + n} : MinorStep{q + 1, 2 * r - n};
}

// The first step in [lo, hi) whose minor offset reaches `k`, or hi: k(i)
// never falls as i grows.
std::int64_t FirstStepReaching(std::int64_t k, std::int64_t lo, std::int64_t hi, std::int64_t d, std::int64_t n) {
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (MinorAt(mid, d, n).k >= k) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

int ClampToInt(std::int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
}

// The words of a width x height surface. Where they cannot be addressed
// (a 32-bit machine: 32767 x 32767 words are 4 GiB), the surface cannot be
// had, as when memory runs out: bad_alloc, never a count that wrapped or a
// container's length error.
std::size_t WordsFor(int width, int height) {
    const std::uint64_t words = std::uint64_t(width) * std::uint64_t(height);
    if (words > std::uint64_t{PTRDIFF_MAX} / sizeof(std::uint32_t)) throw std::bad_alloc();
    return static_cast<std::size_t>(words);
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
                     : std::make_unique<HeapMemory>(WordsFor(width_, height_))),
      pixels_(memory_->Data()),
      text_(std::move(text)) {
    std::fill(pixels_, pixels_ + WordsFor(width_, height_), initial.ToPixel());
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
// That closed form lets the clip window be turned into a range of i
// directly (by bisection: a few dozen steps of it), so a line between
// far-away points costs only the pixels it paints.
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
    std::int64_t lo = 0;
    std::int64_t hi = n;  // exclusive
    if (major_step > 0) {
        lo = std::max(lo, -major0);
        hi = std::min(hi, major_size - major0);
    } else {
        lo = std::max(lo, major0 - (major_size - 1));
        hi = std::min(hi, major0 + 1);
    }
    if (hi <= lo) return;

    // Range of the minor offset k that keeps the minor coordinate on it,
    // and the steps whose k(i) lies in it.
    const std::int64_t k_lo = minor_step > 0 ? -minor0 : minor0 - (minor_size - 1);
    const std::int64_t k_hi = minor_step > 0 ? minor_size - 1 - minor0 : minor0;
    if (k_hi < k_lo) return;
    if (d == 0) {
        if (k_lo > 0 || k_hi < 0) return;
    } else {
        lo = FirstStepReaching(k_lo, lo, hi, d, n);
        hi = FirstStepReaching(k_hi + 1, lo, hi, d, n);
    }
    if (hi <= lo) return;

    const std::int64_t first = lo;
    const std::int64_t count = hi - lo;
    const std::int64_t two_n = 2 * n;
    auto [k, remainder] = MinorAt(first, d, n);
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
