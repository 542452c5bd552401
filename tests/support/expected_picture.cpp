/*
 * Works out, from the width and height alone, the pixels a graph with axes, labels and a circle
 * should have, and lists where a given picture departs from them. Frame makes the background, with
 * labels from a drawing such as LabelsDrawnBy returns; PaintLine then lays segments, such as those
 * of CircleSegments, over it, later paint replacing earlier. Compare takes the finished picture.
 * CircleCrossings reaches the circle by another route, its equation instead of its segments. All
 * of the geometry shares one centre (width / 2, height / 2) and unit steps of a tenth of each
 * side, in integer division.
 */
#include "support/expected_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>

namespace expected {

namespace {

// Drops points outside the picture, so ticks and lines may run over the edge; At itself checks no
// bounds.
void Paint(Picture& picture, int x, int y, raster::Color color) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    picture.At(x, y) = {color};
}

}  // namespace

LabelDrawing LabelsDrawnBy(std::function<std::unique_ptr<raster::TextRenderer>()> make) {
    // Held by pointer so that copies of the returned function share one cache, and each text is
    // rendered once.
    auto drawn = std::make_shared<std::map<std::string, LabelImage>>();
    return [make = std::move(make), drawn](const std::string& text) {
        auto found = drawn->find(text);
        if (found != drawn->end()) return found->second;
        // The extent must be known before the real canvas can be sized, so a 1 x 1 canvas measures
        // first, with a renderer of its own.
        raster::Canvas measure(1, 1, raster::kWhite, make());
        const raster::TextExtent extent = measure.TextExtentOf(text);
        LabelImage image{extent.width, extent.height, {}};
        // An empty extent makes no second canvas; the label is cached with no pixels.
        if (extent.width > 0 && extent.height > 0) {
            raster::Canvas canvas(extent.width, extent.height, raster::kWhite, make());
            canvas.TextOut(0, 0, text);
            for (int y = 0; y < extent.height; ++y) {
                for (int x = 0; x < extent.width; ++x) image.pixels.push_back(canvas.PixelAt(x, y));
            }
        }
        return drawn->emplace(text, image).first->second;
    };
}

Picture Frame(int width, int height, raster::Color axis, raster::Color border, const LabelDrawing& label) {
    Picture picture{width, height, {}};
    picture.pixels.assign(static_cast<std::size_t>(width) * height, {raster::kWhite});
    for (int x = 0; x < width; ++x) Paint(picture, x, 0, border);
    for (int y = 0; y < height; ++y) Paint(picture, 0, y, border);

    const int cx = width / 2, cy = height / 2, xstep = width / 10, ystep = height / 10;
    struct Label {
        int x, y;
        std::string text;
    };
    std::vector<Label> labels{{cx + 3, cy + 3, "0"}};
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        // At 400 x 300 the centre is (200, 150) and the steps 40 and 30, so "1" goes to (204, 121)
        // on the vertical axis, and "-1" to (164, 151) on the horizontal.
        labels.push_back({cx + 4, cy - i * ystep + 1, n});
        labels.push_back({cx + 4, cy + i * ystep + 1, "-" + n});
        labels.push_back({cx - i * xstep + 4, cy + 1, "-" + n});
        labels.push_back({cx + i * xstep + 4, cy + 1, n});
    }
    for (const Label& place : labels) {
        const LabelImage image = label(place.text);
        // The loops clip the box to the picture, while the image index stays relative to the box's
        // own corner, so a cut label keeps its visible part in place.
        for (int y = std::max(place.y, 0); y < std::min(place.y + image.height, height); ++y) {
            for (int x = std::max(place.x, 0); x < std::min(place.x + image.width, width); ++x) {
                picture.At(x, y) = {image.pixels[std::size_t(y - place.y) * image.width + (x - place.x)]};
            }
        }
    }
    // Lines are exact even where a box lies under them; a box drawn over a
    // line only happens at tiny sizes, which these pictures do not cover.
    for (int y = 0; y < height; ++y) Paint(picture, cx, y, axis);
    for (int x = 0; x < width; ++x) Paint(picture, x, cy, axis);
    for (int i = 1; i <= 4; ++i) {
        // Ten pixels, not centred: five before the axis, the axis itself and four after, so 195 to
        // 204 for a centre of 200.
        for (int d = -5; d <= 4; ++d) {
            Paint(picture, cx + d, cy - i * ystep, axis);
            Paint(picture, cx + d, cy + i * ystep, axis);
            Paint(picture, cx - i * xstep, cy + d, axis);
            Paint(picture, cx + i * xstep, cy + d, axis);
        }
    }
    return picture;
}

std::vector<Segment> CircleSegments(int width, int height) {
    const int cx = width / 2, cy = height / 2, xstep = width / 10, ystep = height / 10;
    // The offset is rounded before the centre is added, so both sides round alike; by default
    // nearbyint takes halves to even, 2.5 to 2.
    const auto to_x = [&](double x) { return cx + static_cast<int>(std::nearbyint(x * xstep)); };
    const auto to_y = [&](double y) { return cy - static_cast<int>(std::nearbyint(y * ystep)); };
    std::vector<Segment> segments;
    // t runs from 0 to about 6.2, which makes 63 segments; the last ends near 6.3, just past the
    // full turn, so the circle closes.
    for (double t = 0.0; t < 2 * 3.14159; t += 0.1) {
        const long double a = t, b = t + 0.1;
        segments.push_back({to_x(static_cast<double>(2.0L * cosl(a))), to_y(static_cast<double>(2.0L * sinl(a))),
                            to_x(static_cast<double>(2.0L * cosl(b))), to_y(static_cast<double>(2.0L * sinl(b)))});
    }
    return segments;
}

std::vector<std::pair<int, int>> LinePixels(const Segment& s) {
    // 64 bits on every machine (a long has 32 on i386 and armhf).
    const std::int64_t dx = std::int64_t{s.x2} - s.x1, dy = std::int64_t{s.y2} - s.y1;
    // The longer axis sets the number of pixels. A segment of no length gives n = 0, and the loop
    // that divides by n never runs.
    const std::int64_t n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    std::vector<std::pair<int, int>> pixels;
    for (std::int64_t i = 0; i < n; ++i) {
        // Offset along each axis: i * d / n, halves away from the start.
        const auto along = [&](std::int64_t d) {
            // Adding n before dividing by 2n rounds to nearest. For d = 2, n = 4, i = 1 it is (4 +
            // 4) / 8 = 1, so a half goes up; the sign is put back afterwards, making -2 mirror 2.
            const std::int64_t magnitude = (2 * i * (d < 0 ? -d : d) + n) / (2 * n);
            return d < 0 ? -magnitude : magnitude;
        };
        pixels.emplace_back(static_cast<int>(s.x1 + along(dx)), static_cast<int>(s.y1 + along(dy)));
    }
    return pixels;
}

std::vector<std::pair<int, int>> CircleCrossings(int width, int height) {
    const int cx = width / 2, cy = height / 2;
    const double a = 2.0 * (width / 10), b = 2.0 * (height / 10);  // semi-axes in pixels
    std::vector<std::pair<int, int>> pixels;
    const auto add = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels.emplace_back(x, y);
    };
    // A side under 10 pixels has a step of 0, and the divisions below need both semi-axes
    // non-zero.
    if (a == 0 || b == 0) return pixels;
    // Rows alone would leave gaps where the curve runs nearly flat, at top and bottom; the column
    // pass fills them. At 400 x 300, row 114 has v = 36 / 60 = 0.6, so u = 80 * 0.8 = 64, giving x
    // = 264 and 136.
    for (int y = 0; y < height; ++y) {
        const double v = (cy - y) / b;
        if (std::fabs(v) > 1) continue;
        const int u = static_cast<int>(std::nearbyint(a * std::sqrt(1 - v * v)));
        add(cx + u, y);
        add(cx - u, y);
    }
    for (int x = 0; x < width; ++x) {
        const double u = (x - cx) / a;
        if (std::fabs(u) > 1) continue;
        const int v = static_cast<int>(std::nearbyint(b * std::sqrt(1 - u * u)));
        add(x, cy - v);
        add(x, cy + v);
    }
    // Both passes can find the same pixel, and u = 0 adds one twice; unique only removes
    // neighbours, hence the sort.
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

void PaintLine(Picture& picture, const Segment& line, raster::Color color) {
    for (const auto& [x, y] : LinePixels(line)) Paint(picture, x, y, color);
}

std::string Compare(const Picture& expected, std::span<const std::uint32_t> actual) {
    // Equal counts let one index serve both sequences in the loop below.
    if (actual.size() != expected.pixels.size())
        return std::to_string(actual.size()) + " pixels, should be " + std::to_string(expected.width) + " x " +
               std::to_string(expected.height);
    std::ostringstream first;
    long differing = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const raster::Color got = raster::Color::FromPixel(actual[i]);
        if (got == expected.pixels[i].color) continue;
        // Counting goes on past the eight that are described, so the message gives the full total.
        if (++differing <= 8) {
            first << "\n  (" << i % expected.width << "," << i / expected.width << ") is ";
            raster::PrintTo(got, &first);
            first << ", should be ";
            raster::PrintTo(expected.pixels[i].color, &first);
        }
    }
    if (differing == 0) return {};
    return std::to_string(differing) + " pixels differ" + (differing > 8 ? ", the first 8:" : ":") + first.str();
}

}  // namespace expected
