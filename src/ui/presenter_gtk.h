#pragma once

// How a picture's pixels reach an X window, and what happens when they
// cannot.
//
// Supported:
//  - Pixels drawn straight into memory the X server reads (MIT-SHM), where
//    the server keeps them as a canvas does: a TrueColor visual with masks
//    0xff0000, 0xff00, 0xff, 4 bytes per pixel, rows with no gap, this
//    machine's byte order. This is checked on the image the server gives,
//    never assumed from the depth. An expose puts that image on screen: no
//    copy here, none in the server.
//  - Every other picture, and any picture shown shrunk: a pixmap in the
//    server of the size shown, filled once per change through the
//    toolkit's RGB conversion (every visual the toolkit supports: true and
//    direct colour of any depth, colour maps, greys), at most 1 MiB of RGB
//    bytes per request; an expose copies from it.
//  - A picture larger than the window shrunk to fit it (raster/shrink.h),
//    at the window's top left.
// Not supported:
//  - Shared memory where the server is remote, lacks the extension or
//    refuses the attach: the picture then lives on the heap and goes
//    through the pixmap, with nothing to tell.
//  - A shared image above 2 GiB: the toolkit counts its bytes in an int, so
//    none is asked for, and the picture lives on the heap. (X caps a window
//    at 32767 x 32767, 4 GiB of pixels; the pixmap's limits are the server's.)
//  - Enlarging, colour management, uploading only what changed: a change
//    uploads the whole picture as shown.
// When the server refuses (the pixmap, or any request that fills it): the
// errors of those requests are trapped, and theirs alone; any other goes to
// the program's handler, which ends the program in one line (the toolkit
// itself paints each exposed extent through a pixmap of that size, which a
// server shorter still refuses). The expose shows the picture at its own
// size, clipped to the window, from its own pixels (the stand-in: the
// shared image, or drawn straight into the window), which takes no memory
// in the server. A stand-in for a shrunk picture is a picture the user did
// not ask for: it is reported once, until a command draws anew or a repaint
// succeeds. Every expose tries the pixmap again; once it is made, the whole
// picture is painted from it in that expose (asking for a repaint instead
// would have the toolkit take a window-sized pixmap beside ours).
//
// A repaint makes no C++ allocation: its two buffers (a strip of RGB bytes
// and one shrunk row) are taken with the picture's memory, where running out
// fails the command that makes the picture.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "glib/gobject_ptr.h"
#include "raster/canvas.h"
#include "ui/components.h"

namespace ui {

class SharedImageMemory;

class PicturePresenter {
public:
    PicturePresenter() = default;
    PicturePresenter(const PicturePresenter&) = delete;
    PicturePresenter& operator=(const PicturePresenter&) = delete;

    // Memory for a new picture in `visual`'s format and the buffers its
    // repaints use. The presenter knows the memory it hands out by its
    // address; nullptr: keep the picture on the heap. Throws std::bad_alloc.
    std::unique_ptr<raster::PixelMemory> MakePixelMemory(GdkVisual* visual, int width, int height);
    // The picture has changed: the server's copy is out of date, and a
    // failure to show it is news again.
    void PictureChanged();
    // The window is going: so does the server's copy, made for it.
    void WindowGone();

    struct Presented {
        GdkRectangle covered{0, 0, 0, 0};  // the picture's rectangle, at the window's top left
        bool whole = false;                // painted all of it, beyond the region
    };
    // Paints the picture's part of `region` in `window` (`gc` a plain copy
    // for the window's depth), or the whole picture where the stand-in gave
    // way to the pixmap. What lies around the picture, in the region or in
    // the whole window, is the caller's to paint.
    Presented Present(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, const GdkRegion* region);

private:
    enum class Source { kSharedImage, kPixmap, kDirect };
    Source Prepare(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, ShownSize shown);
    bool Upload(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, ShownSize shown);
    template <typename RowPixels>
    void DrawRows(GdkDrawable* target, GdkGC* gc, const GdkRectangle& part, RowPixels&& row_pixels);

    const SharedImageMemory* shared_ = nullptr;  // the picture's memory, where the server shares it
    glib::GObjectPtr<GdkPixmap> pixmap_;         // the picture as shown, in the server
    ShownSize uploaded_{0, 0};                   // the size pixmap_ holds
    bool stale_ = true;                          // the picture changed since the upload
    bool stand_in_shown_ = false;                // part of the window shows the stand-in
    bool failure_told_ = false;                  // the user has heard of the stand-in
    ShownSize buffers_for_{0, 0};                // the largest picture the buffers take
    std::unique_ptr<std::uint8_t[]> strip_;      // RGB bytes on their way to the server
    std::unique_ptr<std::uint32_t[]> row_;       // a shrunk row on its way to strip_
};

// Runs `paint` on each rectangle of `region`.
template <typename Paint>
void ForEachRectangle(const GdkRegion* region, Paint&& paint) {
    GdkRectangle* rectangles = nullptr;
    int count = 0;
    gdk_region_get_rectangles(region, &rectangles, &count);
    const std::unique_ptr<GdkRectangle, decltype(&g_free)> owned(rectangles, &g_free);
    for (int i = 0; i < count; ++i) paint(rectangles[i]);
}

}  // namespace ui
