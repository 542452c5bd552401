/*
 * Box-filters one row of the picture at a time: the shown row fixes a band of picture rows, each
 * shown pixel a span of columns, and the block's channels are summed apart and averaged into
 * `out`.
 */
#include "raster/shrink.h"

#include <algorithm>
#include <cstdint>

namespace raster {

void ShrinkRow(const Canvas& picture, int shown_width, int shown_height, int y, std::uint32_t* out) {
    const int width = picture.Width(), height = picture.Height();
    // Shown pixel x covers picture columns [x * width / shown, (x + 1) * width / shown), at least one.
    const auto first = [](int i, int size, int shown_size) {
        // Multiplied in 64 bits before dividing: 10 columns shown as 4 start at 0, 2, 5, 7 and end
        // at 10, so blocks meet without gap or overlap.
        return static_cast<int>(std::int64_t{i} * size / shown_size);
    };
    const int top = first(y, height, shown_height);
    // At least one row, so that `count` is never 0 as a divisor.
    const int bottom = std::max(top + 1, first(y + 1, height, shown_height));
    for (int x = 0; x < shown_width; ++x) {
        const int left = first(x, width, shown_width);
        const int right = std::max(left + 1, first(x + 1, width, shown_width));
        std::uint64_t red = 0, green = 0, blue = 0;
        for (int row = top; row < bottom; ++row) {
            const std::uint32_t* pixels = picture.Pixels() + static_cast<std::size_t>(row) * width;
            for (int column = left; column < right; ++column) {
                red += pixels[column] >> 16 & 0xff;
                green += pixels[column] >> 8 & 0xff;
                blue += pixels[column] & 0xff;
            }
        }
        const std::uint64_t count = std::uint64_t(bottom - top) * (right - left);
        // Half of `count` rounds to nearest: a sum of 7 over 2 pixels gives 4, and all-255 blocks
        // stay 255.
        const auto mean = [count](std::uint64_t sum) { return static_cast<std::uint8_t>((sum + count / 2) / count); };
        out[x] = Color{mean(red), mean(green), mean(blue)}.ToPixel();
    }
}

}  // namespace raster
