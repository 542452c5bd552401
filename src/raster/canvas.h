#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "raster/color.h"

namespace raster {

class Canvas;

// Size of a line of text: its advance width by the font's line height.
struct TextExtent {
    int width = 0;
    int height = 0;
};

// Renders label text into a canvas. Kept behind an interface so the canvas
// itself needs no font machinery and can be tested on its own.
class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    virtual TextExtent Measure(std::string_view text) = 0;
    // Draws the glyphs of `text` in `ink` with the top-left corner of the line
    // box at (x, y). Must change no pixel outside that box.
    virtual void Draw(Canvas& canvas, int x, int y, std::string_view text, Color ink) = 0;
};

// Where a canvas keeps its W x H pixels, row after row with no gap: its own
// heap memory unless it is given memory it can share, such as a picture
// the display reads straight from.
class PixelMemory {
public:
    virtual ~PixelMemory() = default;
    virtual std::uint32_t* Data() = 0;
};

// A W x H pixel surface with a pen and a brush. Every operation clips to the
// surface silently, and clips before it rasterises, so its cost follows the
// pixels it paints, never the coordinates it is given.
class Canvas {
public:
    // A surface of width x height pixels (negative sizes count as 0), every
    // pixel `initial`, kept in `memory` (room for width x height words) or
    // on the heap. Pen black, brush white. Throws std::bad_alloc where the
    // surface cannot be had, its words beyond this machine's address space
    // among them.
    Canvas(int width, int height, Color initial, std::unique_ptr<TextRenderer> text = nullptr,
           std::unique_ptr<PixelMemory> memory = nullptr);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Row-major, Width() words per row, 0x00RRGGBB each.
    std::uint32_t* Pixels() { return pixels_; }
    const std::uint32_t* Pixels() const { return pixels_; }
    // The memory the pixels live in.
    const PixelMemory& Memory() const { return *memory_; }
    // The colour at (x, y), which must lie on the surface.
    Color PixelAt(int x, int y) const {
        return Color::FromPixel(pixels_[static_cast<std::size_t>(y) * width_ + x]);
    }

    Color PenColor() const { return pen_; }
    void SetPenColor(Color color) { pen_ = color; }
    Color BrushColor() const { return brush_; }
    void SetBrushColor(Color color) { brush_ = color; }

    // Paints left <= x < right, top <= y < bottom with the brush. Nothing when
    // right <= left or bottom <= top.
    void FillRect(int left, int top, int right, int bottom);

    // A one-pixel, aliased line in the pen colour from (x1, y1) towards
    // (x2, y2): the start point is painted, the end point is not, so it paints
    // max(|dx|, |dy|) pixels and nothing when both ends coincide.
    void Line(int x1, int y1, int x2, int y2);

    // The one pixel (x, y) in the pen colour, as Line(x, y, x + 1, y)
    // paints it; nothing off the surface. The tracer paints its curve so.
    void Plot(int x, int y) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) SetPixel(x, y, pen_.ToPixel());
    }

    // Black text with the top-left of its line box at (x, y); the box (text
    // width by line height) is first filled with the brush. Without a text
    // renderer this draws nothing.
    void TextOut(int x, int y, std::string_view text);

    // The extent TextOut would cover for `text` ({0, 0} without a renderer).
    TextExtent TextExtentOf(std::string_view text);

private:
    void SetPixel(int x, int y, std::uint32_t pixel) {
        pixels_[static_cast<std::size_t>(y) * width_ + x] = pixel;
    }

    int width_;
    int height_;
    std::unique_ptr<PixelMemory> memory_;
    std::uint32_t* pixels_;
    Color pen_ = kBlack;
    Color brush_ = kWhite;
    std::unique_ptr<TextRenderer> text_;
};

}  // namespace raster
