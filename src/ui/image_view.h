#pragma once

// The toolkit side of an image control: a drawing area with an X window of
// its own that shows the control's picture.
//
// The picture changes only when a command runs, so it lives in the X server:
// after a change it is uploaded once into a server-side pixmap, shrunk first
// when the area is smaller than the picture, and every expose copies from
// that pixmap. The upload goes through the toolkit's RGB conversion, which
// gives exact colours on every visual it supports.

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "ui/components.h"
#include "raster/gobject_ptr.h"

namespace ui {

class ImageView {
public:
    explicit ImageView(Image& image);
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

    // The widget; its container owns it.
    GtkWidget* Widget() const { return area_; }

private:
    void PictureChanged();
    void Upload(GdkWindow* window, const raster::Canvas& picture, ShownSize shown);
    void Expose(GdkWindow* window, GdkRegion* region);

    static void OnRealized(GtkWidget* widget, gpointer self);
    static void OnUnrealized(GtkWidget* widget, gpointer self);
    static void OnAllocated(GtkWidget* widget, GtkAllocation* area, gpointer self);
    static gboolean OnExposed(GtkWidget* widget, GdkEventExpose* event, gpointer self);

    Image& image_;
    GtkWidget* area_;
    raster::GObjectPtr<GdkPixmap> pixmap_;  // the picture as shown, in the server
    ShownSize uploaded_{0, 0};      // the size pixmap_ holds
    bool stale_ = true;             // the picture changed since the upload
    std::vector<std::uint8_t> strip_;  // RGB bytes on their way to the server
};

}  // namespace ui
