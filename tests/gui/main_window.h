#pragma once

// Where things are in the program's window, from its layout: the buttons'
// places, and how to find the image area's X window among the top level's.

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/x_session.h"

namespace gui {

inline constexpr const char* kTitle = "Example for JPEG";

// Left, top, width, height of each button in the window.
inline constexpr Geometry kPlotImp{8, 536, 75, 26};
inline constexpr Geometry kSave{8, 568, 69, 26};
inline constexpr Geometry kPlotExp{88, 536, 74, 23};
inline constexpr Geometry kExit{88, 568, 69, 26};
inline constexpr Geometry kButtons[] = {kPlotImp, kSave, kPlotExp, kExit};

inline void ClickCentre(Screen& screen, Window window, const Geometry& g) {
    screen.Click(window, g.x + g.width / 2, g.y + g.height / 2);
}

inline bool IsButtonPlace(const Geometry& at) {
    return std::any_of(std::begin(kButtons), std::end(kButtons),
                       [&](const Geometry& b) { return at.x == b.x && at.y == b.y; });
}

// Each button sits in an X window of its own at its place, sorted by place.
inline std::vector<Geometry> ButtonWindows(Screen& screen, Window window) {
    std::vector<Geometry> found;
    for (const auto& [child, at] : screen.Children(window, false)) {
        if (IsButtonPlace(at)) found.push_back(at);
    }
    std::sort(found.begin(), found.end(),
              [](const Geometry& a, const Geometry& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    return found;
}

// Image1 is the top level's other window (the toolkit keeps a 1 x 1 one
// off the window's edge for the keyboard focus).
inline std::pair<Window, Geometry> ImageArea(Screen& screen, Window window) {
    for (const auto& [child, at] : screen.Children(window, false)) {
        if (!IsButtonPlace(at) && at.x >= 0 && at.y >= 0) return {child, at};
    }
    throw std::runtime_error("no image area");
}

// Resizes the window and waits for the image area to follow: the group box
// keeps its distances to the edges of the 600 x 600 window, the image fills
// it, so the area grows as the window does from 596 x 501. The area's
// geometry, whether or not it got there in time.
inline Geometry ResizeTo(Screen& screen, Window window, int width, int height) {
    screen.Resize(window, width, height);
    Geometry area{};
    WaitUntil([&] {
        area = ImageArea(screen, window).second;
        return area.width == std::max(1, width - 4) && area.height == std::max(1, height - 99);
    });
    return area;
}

}  // namespace gui
