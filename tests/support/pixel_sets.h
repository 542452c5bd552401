#pragma once

// Sets of pixels compared in a test, and a failure that says how many
// pixels are wrong and shows the first few, never the whole set.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace expected {

using PixelSet = std::set<std::pair<int, int>>;

// Up to `few` pixels of `pixels`, as " (x,y)" each, and "..." past them.
inline std::string FirstPixels(const PixelSet& pixels, std::size_t few = 8) {
    std::ostringstream out;
    std::size_t shown = 0;
    for (const auto& [x, y] : pixels) {
        if (shown++ == few) {
            out << " ...";
            break;
        }
        out << " (" << x << "," << y << ")";
    }
    return out.str();
}

// Two sets of pixels compared; a failure says how many differ each way and
// shows the first few of each, not the sets.
inline ::testing::AssertionResult SamePixels(const PixelSet& actual, const PixelSet& wanted) {
    if (actual == wanted) return ::testing::AssertionSuccess();
    PixelSet extra, missing;
    std::set_difference(actual.begin(), actual.end(), wanted.begin(), wanted.end(), std::inserter(extra, extra.end()));
    std::set_difference(wanted.begin(), wanted.end(), actual.begin(), actual.end(),
                        std::inserter(missing, missing.end()));
    return ::testing::AssertionFailure() << actual.size() << " pixels painted, " << wanted.size() << " wanted\n  "
                                         << extra.size() << " painted that should not be:" << FirstPixels(extra)
                                         << "\n  " << missing.size() << " missing:" << FirstPixels(missing);
}

// Every pixel of `wanted` is among `actual`; a failure counts those missing
// and shows the first few.
inline ::testing::AssertionResult HasPixels(const PixelSet& actual, const PixelSet& wanted) {
    PixelSet missing;
    std::set_difference(wanted.begin(), wanted.end(), actual.begin(), actual.end(),
                        std::inserter(missing, missing.end()));
    if (missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing.size() << " of " << wanted.size()
                                         << " pixels wanted are not painted:" << FirstPixels(missing);
}

// Every pixel of `pixels` meets `rule`; a failure counts those that do not
// and shows the first few.
template <typename Rule>
::testing::AssertionResult EveryPixel(const PixelSet& pixels, Rule&& rule) {
    PixelSet breaking;
    for (const auto& pixel : pixels) {
        if (!rule(pixel.first, pixel.second)) breaking.insert(pixel);
    }
    if (breaking.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << breaking.size() << " of " << pixels.size()
                                         << " pixels break the rule:" << FirstPixels(breaking);
}

}  // namespace expected
