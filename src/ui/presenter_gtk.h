#pragma once

// How a picture's pixels reach an X window, and what happens when they
// cannot.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "glib/gobject_ptr.h"
#include "raster/canvas.h"
#include "ui/components.h"

namespace ui {

// Puts a picture on screen from one of three sources: memory it shares
// with the X server (the picture drawn in place), a pixmap in the server
// of the size shown (uploaded once per change, shrunk to the window where
// the window is smaller), or, where the server refuses the pixmap, the
// picture's own pixels drawn straight into the window (the stand-in).
// Failure policy: a refusal never ends the program and never fails a
// command; the user hears of a stand-in only where it is not the picture
// asked for (a shrunk one), once.
class PicturePresenter {
public:
    PicturePresenter() = default;
    PicturePresenter(const PicturePresenter&) = delete;
    PicturePresenter& operator=(const PicturePresenter&) = delete;

    // Memory for a new picture in `visual`'s format, and the two buffers
    // its repaints use (a strip of RGB bytes, one shrunk row), taken here so
    // that a repaint makes no C++ allocation: running out fails the command
    // that makes the picture. Shared with the server where it keeps the
    // pixels as a canvas does: a TrueColor visual with masks 0xff0000,
    // 0xff00, 0xff, 4 bytes a pixel, rows with no gap, this machine's byte
    // order, checked on the image the server gives. nullptr: keep the
    // picture on the heap, as where the server is remote, lacks MIT-SHM or
    // refuses the attach, or where the image would pass 2 GiB (the toolkit
    // counts its bytes in an int). Throws std::bad_alloc, and then changes
    // nothing.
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
    // for the window's depth), at the window's top left, shrunk to fit a
    // smaller window (raster/shrink.h); never enlarged. Where the stand-in
    // gives way to the pixmap, the whole picture goes at once: asking for a
    // repaint instead would have the toolkit take a window-sized pixmap
    // beside ours. What lies around the picture, in the region or in the
    // whole window, is the caller's to paint.
    Presented Present(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, const GdkRegion* region);

private:
    enum class Source { kSharedImage, kPixmap, kDirect };
    // Where the picture comes from in this expose, uploading it first where
    // it changed or its shown size did. Every expose that shows the
    // stand-in tries the pixmap again; the stand-in of a shrunk picture is
    // reported once, until a command draws anew or a repaint succeeds.
    Source Prepare(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, ShownSize shown);
    // Makes the pixmap where there is none of the shown size, and fills it
    // through the toolkit's RGB conversion (every visual the toolkit
    // supports) a strip at a time: at most 1 MiB of RGB bytes a call.
    // Whether the server took it all. The server's errors for these
    // requests, and theirs alone, are caught (RequestTrap); any other goes
    // to the program's handler, which ends the program in one line.
    bool Upload(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, ShownSize shown);
    template <typename RowPixels>
    void DrawRows(GdkDrawable* target, GdkGC* gc, const GdkRectangle& part, RowPixels&& row_pixels);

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
