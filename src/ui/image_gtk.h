#pragma once

// The toolkit side of an image control: a drawing area with an X window of
// its own that shows the control's picture at its top left, and the area's
// background around it. How the pixels get there, and what happens when
// they cannot, is the presenter's (presenter_gtk.h).

#include <gtk/gtk.h>

#include <memory>

#include "glib/gobject_ptr.h"
#include "ui/components.h"
#include "ui/presenter_gtk.h"

namespace ui {

class ImageView final : public ImagePeer {
public:
    explicit ImageView(Image& image);
    ~ImageView() override;
    ImageView(const ImageView&) = delete;
    ImageView& operator=(const ImageView&) = delete;

    // The widget; its container holds it too.
    GtkWidget* Widget() const { return area_.get(); }

    std::unique_ptr<raster::PixelMemory> MakePixelMemory(int width, int height) override;
    void PictureChanged() override;

private:
    void Expose(GdkWindow* window, const GdkRegion* region);

    static void OnRealized(GtkWidget* widget, gpointer);
    static void OnUnrealized(GtkWidget* widget, gpointer self);
    static void OnAllocated(GtkWidget* widget, GtkAllocation* area, gpointer self);
    static gboolean OnExposed(GtkWidget* widget, GdkEventExpose* event, gpointer self);

    Image& image_;
    // Held, so that the view can unhook its signals whichever goes first,
    // the view or the window the area lies in.
    glib::GObjectPtr<GtkWidget> area_;
    PicturePresenter presenter_;
};

}  // namespace ui
