#pragma once

// The fixture of the GUI tests: a private Xvfb, the program started in an
// empty directory that is also its home, and the expected pictures for the
// image area's size.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/main_window.h"
#include "gui/x_session.h"
#include "raster/canvas.h"
#include "raster/pango_text.h"
#include "raster/shrink.h"
#include "support/expected_picture.h"
#include "ui/components.h"

namespace gui {

// `picture` shrunk to fit an area of `width` x `height` by the display rule,
// at the top left of the area's `background`.
inline Shot ShownIn(const Shot& picture, int width, int height, raster::Color background) {
    raster::Canvas canvas(picture.width, picture.height, raster::kWhite);
    std::copy(picture.pixels.begin(), picture.pixels.end(), canvas.Pixels());
    const ui::ShownSize shown = ui::ProportionalSize(picture.width, picture.height, width, height);
    Shot out{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, background.ToPixel())};
    std::vector<std::uint32_t> row(shown.width);
    for (int y = 0; y < shown.height; ++y) {
        raster::ShrinkRow(canvas, shown.width, shown.height, y, row.data());
        std::copy(row.begin(), row.end(), out.pixels.begin() + std::ptrdiff_t(y) * width);
    }
    return out;
}

// Both ways a picture reaches the screen: drawn in memory the X server
// shares, and (a server without MIT-SHM, as over a network) uploaded into a
// server-side pixmap. A parameter of the tests run on both.
struct DisplayPath {
    const char* name;
    bool shared_memory;
};
inline void PrintTo(const DisplayPath& path, std::ostream* out) { *out << path.name; }
inline const auto kDisplayPaths = ::testing::Values(DisplayPath{"SharedMemory", true}, DisplayPath{"Pixmap", false});
inline std::string DisplayPathName(const ::testing::TestParamInfo<DisplayPath>& info) { return info.param.name; }

inline bool Has(const Shot& shot, raster::Color color) {
    return std::find(shot.pixels.begin(), shot.pixels.end(), color.ToPixel()) != shot.pixels.end();
}

// Caption text and focus rings: dark on the toolkit's light grey.
inline bool Dark(raster::Color c) { return c.red < 100 && c.green < 100 && c.blue < 100; }

inline bool Uniform(const Shot& shot) {
    return std::all_of(shot.pixels.begin(), shot.pixels.end(), [&](auto p) { return p == shot.pixels.front(); });
}

inline std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().string());
    return names;
}

// Runs a shell command; its exit status (-1 if it did not exit normally)
// and what it wrote on stdout and stderr.
inline std::pair<int, std::string> RunCapturing(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }
    // A private X server of this size, depth and visual class (XServer's).
    void StartServer(int width = 1024, int height = 768, int depth = 24, int visual_class = -1,
                     bool shared_memory = true) {
        char pattern[] = "/tmp/planecurve-gui-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr) << "cannot make a temporary directory";
        directory_ = made;
        server_ = std::make_unique<gui::XServer>(width, height, depth, visual_class, shared_memory);
        screen_ = std::make_unique<gui::Screen>(server_->Connection());
    }
    void TearDown() override {
        program_.reset();
        screen_.reset();
        server_.reset();
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

    // `native` asks the toolkit for an X window per widget (its standard
    // GDK_NATIVE_WINDOWS switch), so that button places can be read back.
    Window Start(bool native = false) {
        program_ = std::make_unique<gui::Program>(*server_, directory_, std::vector<std::string>{}, native);
        return screen_->WaitForWindow(kTitle);
    }

    std::vector<Geometry> ButtonWindows(Window window) { return gui::ButtonWindows(*screen_, window); }
    std::pair<Window, Geometry> ImageArea(Window window) { return gui::ImageArea(*screen_, window); }

    // The picture the rules give for an image area of this size.
    expected::Picture Expected(const Shot& shot, raster::Color axis) {
        // The toolkit's default font, at the resolution it derives from the screen.
        Display* display = server_->Connection();
        const double dpi = DisplayHeight(display, 0) * 25.4 / DisplayHeightMM(display, 0);
        return expected::Frame(shot.width, shot.height, axis, raster::kWhite, expected::LabelsDrawnBy([dpi] {
                                   return raster::MakePangoTextRenderer("Sans 10", dpi);
                               }));
    }

    // The rules' pictures of the two commands, "Plot_Exp" with axes in the
    // pen a command before it left.
    expected::Picture PlotImpPicture(const Shot& shot) {
        expected::Picture picture = Expected(shot, raster::kBlack);
        for (const auto& [x, y] : expected::CircleCrossings(shot.width, shot.height))
            picture.At(x, y) = {raster::kBlue};
        return picture;
    }
    expected::Picture PlotExpPicture(const Shot& shot, raster::Color axis) {
        expected::Picture picture = Expected(shot, axis);
        for (const auto& segment : expected::CircleSegments(shot.width, shot.height))
            expected::PaintLine(picture, segment, raster::kRed);
        return picture;
    }

    std::string Check(const Shot& shot, const expected::Picture& picture, const std::string& name) {
        std::string result = expected::Compare(picture, shot.pixels);
        if (!result.empty()) {
            const std::string path = std::filesystem::temp_directory_path() / ("planecurve-" + name + ".ppm");
            shot.SavePpm(path);
            result += " (picture written to " + path + ")";
        }
        return result;
    }

    std::string directory_;
    std::unique_ptr<gui::XServer> server_;
    std::unique_ptr<gui::Screen> screen_;
    std::unique_ptr<gui::Program> program_;
};

}  // namespace gui
