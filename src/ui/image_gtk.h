#pragma once

// The toolkit side of an image control: a drawing area with an X window of
// its own that shows the control's picture.
//
// The picture changes only when a command runs, and every expose must show
// it without work of ours:
//  - where the X server shares memory with us and keeps its pixels as the
//    canvas does (32-bit 0x00RRGGBB), the canvas draws straight into a
//    shared image and an expose puts it on screen from there: no copy, no
//    conversion, no second picture in memory;
//  - otherwise, and when the picture is shown shrunk, it is uploaded once
//    per change into a server-side pixmap through the toolkit's RGB
//    conversion (exact colours on every visual the toolkit supports), and
//    an expose copies from that pixmap.
//
// Where memory runs out for that pixmap (in the X server, or for the
// conversion here), an expose still paints what it can: the picture at its
// own size, clipped to the area, straight from its pixels; the background
// where not even that can be done. The user hears of it once, from the
// event loop after the paint, and not again until a repaint succeeds or a
// command draws anew; the next repaint tries the pixmap again, and once it
// succeeds the whole area is redrawn from it.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/components.h"
#include "glib/gobject_ptr.h"

namespace ui {

class SharedImageMemory;

class ImageView final : public ImagePeer {
public:
    explicit ImageView(Image& image);
    ~ImageView() override;
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

    // The widget; its container owns it.
    GtkWidget* Widget() const { return area_; }

    // The display path is chosen here, once: where the server shares
    // memory in the canvas's format, the picture is drawn into it.
    std::unique_ptr<raster::PixelMemory> MakePixelMemory(int width, int height) override;
    void PictureChanged() override;

private:
    // What paints the picture's rectangle in an expose.
    enum class Source { kNothing, kSharedImage, kPixmap, kDirect };
    struct Plan {
        Source source;
        ShownSize covered;  // the rectangle at the area's top left that the picture covers
    };
    Plan PlanExpose(GdkWindow* window, const raster::Canvas* picture);
    bool Upload(GdkWindow* window, const raster::Canvas& picture, ShownSize shown);
    void DropRefusedPixmap();
    bool DrawDirect(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, const GdkRectangle& part);
    bool ReserveStrip(int width, int height) noexcept;
    template <typename RowPixels>
    void DrawRows(GdkDrawable* target, GdkGC* gc, const GdkRectangle& part, RowPixels&& row_pixels);
    void Expose(GdkWindow* window, GdkRegion* region);
    void Report(const char* message);

    static void OnRealized(GtkWidget* widget, gpointer self);
    static void OnUnrealized(GtkWidget* widget, gpointer self);
    static void OnAllocated(GtkWidget* widget, GtkAllocation* area, gpointer self);
    static gboolean OnExposed(GtkWidget* widget, GdkEventExpose* event, gpointer self);

    Image& image_;
    GtkWidget* area_;
    const SharedImageMemory* shared_ = nullptr;  // the picture's memory, where the server shares it
    glib::GObjectPtr<GdkPixmap> pixmap_;  // the picture as shown, in the server
    ShownSize uploaded_{0, 0};      // the size pixmap_ holds
    bool stale_ = true;             // the picture changed since the upload
    bool stand_in_shown_ = false;  // part of the area shows a stand-in for the pixmap
    bool failure_told_ = false;     // the user has heard that memory ran out
    std::vector<std::uint8_t> strip_;  // RGB bytes on their way to the server
    std::vector<std::uint32_t> row_;   // a shrunk row on its way to strip_
};

}  // namespace ui
