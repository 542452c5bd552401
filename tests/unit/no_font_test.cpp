// Labels on a system with no font installed at all. This runs in a process
// of its own, because fontconfig reads its configuration once per process:
// here it is pointed at an empty one before any text is measured.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "raster/canvas.h"
#include "raster/pango_text.h"
#include "support/color_printer.h"

namespace {

using raster::Canvas;

class NoFontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/planecurve-nofont-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        directory_ = made;
        std::ofstream(directory_ + "/fonts.conf")
            << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << directory_ << "</cachedir></fontconfig>\n";
        setenv("FONTCONFIG_FILE", (directory_ + "/fonts.conf").c_str(), 1);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(directory_); }
    static inline std::string directory_;
};

// Every character becomes the same hollow box in a 10 x 14 cell, the cell of
// the toolkit's own placeholder, on every run and in every renderer.
TEST_F(NoFontTest, EveryLabelIsAPlaceholderBoxPerCharacterEveryTime) {
    constexpr int kCellWidth = 10, kCellHeight = 14;
    std::vector<std::uint32_t> first_pixels;
    for (int run = 0; run < 20; ++run) {
        Canvas canvas(200, 20, raster::kWhite, raster::MakePangoTextRenderer("Sans 10"));
        for (const std::string text : {"0", "4", "-4"}) {
            const raster::TextExtent extent = canvas.TextExtentOf(text);
            ASSERT_EQ(extent.width, kCellWidth * static_cast<int>(text.size())) << text << " run " << run;
            ASSERT_EQ(extent.height, kCellHeight) << text << " run " << run;
        }
        canvas.TextOut(0, 0, "-4");
        // In each character's cell the outline from (1, 1) to (width - 2,
        // height - 2) is inked, and nothing else on the canvas.
        const auto on_outline = [&](int x, int y) {
            if (x >= 2 * kCellWidth || y >= kCellHeight) return false;
            const int cx = x % kCellWidth;
            const bool across = cx >= 1 && cx <= kCellWidth - 2, down = y >= 1 && y <= kCellHeight - 2;
            return (across && (y == 1 || y == kCellHeight - 2)) || (down && (cx == 1 || cx == kCellWidth - 2));
        };
        int wrong = 0;
        std::string first;
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                const raster::Color wanted = on_outline(x, y) ? raster::kBlack : raster::kWhite;
                if (canvas.PixelAt(x, y) != wanted && ++wrong <= 8) {
                    first += " (" + std::to_string(x) + "," + std::to_string(y) + ") should be " +
                             ::testing::PrintToString(wanted);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels off the boxes' outlines, run " << run << ":" << first;
        const std::vector<std::uint32_t> pixels(canvas.Pixels(), canvas.Pixels() + 200 * 20);
        if (run == 0) first_pixels = pixels;
        ASSERT_EQ(pixels, first_pixels) << "run " << run;
    }
}

}  // namespace
