#include "ui/image_gtk.h"

#include <algorithm>

#include "ui/application.h"

namespace ui {

ImageView::ImageView(Image& image) : image_(image), area_(glib::TakeGObject(gtk_drawing_area_new())) {
    // The area paints every pixel of its exposed region itself (picture or
    // background), so the toolkit's off-screen double buffer would only add
    // a copy: without it, one copy fewer per expose (GDK still paints each
    // exposed extent of a native window through a pixmap of its own).
    gtk_widget_set_double_buffered(area_.get(), FALSE);
    // An X window of its own: the server clips and exposes the picture apart
    // from the rest of the form. It keeps the style's background, so that
    // the area is never seen unpainted.
    g_signal_connect_after(area_.get(), "realize", G_CALLBACK(OnRealized), nullptr);
    g_signal_connect(area_.get(), "unrealize", G_CALLBACK(OnUnrealized), this);
    g_signal_connect(area_.get(), "size-allocate", G_CALLBACK(OnAllocated), this);
    g_signal_connect(area_.get(), "expose-event", G_CALLBACK(OnExposed), this);
    image_.SetPeer(this);
}

ImageView::~ImageView() {
    g_signal_handlers_disconnect_matched(area_.get(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
    if (image_.Peer() == this) image_.SetPeer(nullptr);
}

std::unique_ptr<raster::PixelMemory> ImageView::MakePixelMemory(int width, int height) {
    return presenter_.MakePixelMemory(gtk_widget_get_visual(area_.get()), width, height);
}

void ImageView::PictureChanged() {
    presenter_.PictureChanged();
    if (GdkWindow* window = gtk_widget_get_window(area_.get())) gdk_window_invalidate_rect(window, nullptr, FALSE);
}

// The picture where it lies in the region, the background around it.
void ImageView::Expose(GdkWindow* window, const GdkRegion* region) {
    GtkStyle* style = gtk_widget_get_style(area_.get());
    const raster::Canvas* picture = image_.SurfaceIfMade();
    const auto presented =
        picture ? presenter_.Present(window, style->black_gc, *picture, region) : PicturePresenter::Presented{};
    const GdkRectangle covered = presented.covered;
    GdkGC* background = style->bg_gc[gtk_widget_get_state(area_.get())];
    const auto around = [&](const GdkRectangle& r) {
        // Right of the picture, then below it.
        const int left = std::max(r.x, covered.width), right = std::min(r.x + r.width, covered.width);
        if (left < r.x + r.width)
            gdk_draw_rectangle(window, background, TRUE, left, r.y, r.x + r.width - left, r.height);
        const int top = std::max(r.y, covered.height);
        if (right > r.x && top < r.y + r.height)
            gdk_draw_rectangle(window, background, TRUE, r.x, top, right - r.x, r.y + r.height - top);
    };
    if (presented.whole) {
        GdkRectangle all{0, 0, 0, 0};
        gdk_drawable_get_size(window, &all.width, &all.height);
        around(all);
    } else {
        ForEachRectangle(region, around);
    }
}

void ImageView::OnRealized(GtkWidget* widget, gpointer) { gdk_window_ensure_native(gtk_widget_get_window(widget)); }

void ImageView::OnUnrealized(GtkWidget*, gpointer self) {
    RunGuarded([self] { static_cast<ImageView*>(self)->presenter_.WindowGone(); });
}

void ImageView::OnAllocated(GtkWidget* widget, GtkAllocation* area, gpointer self) {
    RunGuarded([widget, area, self] {
        GtkAllocation outer{};
        if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_widget_get_allocation(parent, &outer);
        static_cast<ImageView*>(self)->image_.SetBounds(
            {area->x - outer.x, area->y - outer.y, area->width, area->height});
    });
}

gboolean ImageView::OnExposed(GtkWidget* widget, GdkEventExpose* event, gpointer self) {
    RunGuarded(
        [widget, event, self] { static_cast<ImageView*>(self)->Expose(gtk_widget_get_window(widget), event->region); });
    return TRUE;
}

}  // namespace ui
