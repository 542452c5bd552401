#include "ui/image_view.h"

#include <algorithm>
#include <bit>

#include "ui/application.h"

namespace ui {

// A canvas's pixels in memory shared with the X server.
class SharedImageMemory final : public raster::PixelMemory {
public:
    explicit SharedImageMemory(glib::GObjectPtr<GdkImage> image) : image_(std::move(image)) {}
    std::uint32_t* Data() override { return static_cast<std::uint32_t*>(image_->mem); }
    GdkImage* Image() const { return image_.get(); }

private:
    glib::GObjectPtr<GdkImage> image_;
};

namespace {

// Rows uploaded per request: a bounded buffer however large the picture.
constexpr std::size_t kStripBytes = std::size_t{1} << 20;

// The server keeps this image's pixels exactly as a canvas does: 32-bit
// words 0x00RRGGBB in this machine's byte order, rows with no gap.
bool InCanvasFormat(const GdkImage& image) {
    const GdkVisual& visual = *image.visual;
    const GdkByteOrder native = std::endian::native == std::endian::little ? GDK_LSB_FIRST : GDK_MSB_FIRST;
    return visual.type == GDK_VISUAL_TRUE_COLOR && visual.red_mask == 0xff0000 && visual.green_mask == 0xff00 &&
           visual.blue_mask == 0xff && image.bpp == 4 && image.bpl == image.width * 4 && image.byte_order == native;
}

}  // namespace

ImageView::ImageView(Image& image) : image_(image), area_(gtk_drawing_area_new()) {
    // The area paints every pixel of its exposed region itself (picture or
    // background), so the toolkit's off-screen double buffer would only add
    // a window-sized copy per expose.
    gtk_widget_set_double_buffered(area_, FALSE);
    g_signal_connect_after(area_, "realize", G_CALLBACK(OnRealized), this);
    g_signal_connect(area_, "unrealize", G_CALLBACK(OnUnrealized), this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(OnAllocated), this);
    g_signal_connect(area_, "expose-event", G_CALLBACK(OnExposed), this);
    image_.SetPeer(this);
}

ImageView::~ImageView() {
    if (image_.Peer() == this) image_.SetPeer(nullptr);
}

std::unique_ptr<raster::PixelMemory> ImageView::MakePixelMemory(int width, int height) {
    // Without shared memory (a remote display) there is no such image.
    auto image = glib::TakeGObject(gdk_image_new(GDK_IMAGE_SHARED, gtk_widget_get_visual(area_), width, height));
    if (!image || !InCanvasFormat(*image)) return nullptr;
    auto memory = std::make_unique<SharedImageMemory>(std::move(image));
    shared_ = memory.get();
    return memory;
}

void ImageView::PictureChanged() {
    stale_ = true;
    if (GdkWindow* window = gtk_widget_get_window(area_)) gdk_window_invalidate_rect(window, nullptr, FALSE);
}

// Converts `shown` rows of the picture (shrunk when `shown` is smaller) to
// RGB bytes a strip at a time and draws them into the pixmap.
void ImageView::Upload(GdkWindow* window, const raster::Canvas& picture, ShownSize shown) {
    if (!pixmap_ || uploaded_.width != shown.width || uploaded_.height != shown.height) {
        pixmap_ = glib::TakeGObject(gdk_pixmap_new(window, shown.width, shown.height, -1));
    }
    const std::uint32_t* source = picture.Pixels();
    std::vector<std::uint32_t> shrunk;  // only while the picture is shown shrunk
    if (shown.width != picture.Width() || shown.height != picture.Height()) {
        ShrinkPicture(picture, shown, shrunk);
        source = shrunk.data();
    }
    const std::size_t row_bytes = std::size_t(shown.width) * 3;
    const int strip_rows = static_cast<int>(std::max<std::size_t>(1, kStripBytes / row_bytes));
    strip_.resize(row_bytes * std::min(strip_rows, shown.height));
    GdkGC* gc = area_->style->black_gc;
    for (int top = 0; top < shown.height; top += strip_rows) {
        const int rows = std::min(strip_rows, shown.height - top);
        std::uint8_t* out = strip_.data();
        const std::uint32_t* in = source + std::size_t(top) * shown.width;
        for (std::size_t i = 0, n = std::size_t(rows) * shown.width; i < n; ++i) {
            *out++ = static_cast<std::uint8_t>(in[i] >> 16);
            *out++ = static_cast<std::uint8_t>(in[i] >> 8);
            *out++ = static_cast<std::uint8_t>(in[i]);
        }
        gdk_draw_rgb_image(pixmap_.get(), gc, 0, top, shown.width, rows, GDK_RGB_DITHER_NONE, strip_.data(),
                           static_cast<int>(row_bytes));
    }
    uploaded_ = shown;
    stale_ = false;
}

// The picture's rectangle comes from the pixmap; the rest of the region is
// the area's background.
void ImageView::Expose(GdkWindow* window, GdkRegion* region) {
    const raster::Canvas* picture = image_.Picture();
    ShownSize shown{0, 0};
    if (picture && picture->Width() > 0 && picture->Height() > 0) {
        shown = ProportionalSize(picture->Width(), picture->Height(), area_->allocation.width,
                                 area_->allocation.height);
    }
    const bool at_own_size = picture && shown.width == picture->Width() && shown.height == picture->Height();
    const SharedImageMemory* shared = at_own_size && shared_ == &picture->Memory() ? shared_ : nullptr;
    if (!shared && shown.width > 0 && shown.height > 0) {
        if (stale_ || uploaded_.width != shown.width || uploaded_.height != shown.height) {
            Upload(window, *picture, shown);
        }
    }
    GdkRectangle* rectangles = nullptr;
    int count = 0;
    gdk_region_get_rectangles(region, &rectangles, &count);
    const GdkRectangle shown_rect{0, 0, shown.width, shown.height};
    GdkGC* background = area_->style->bg_gc[gtk_widget_get_state(area_)];
    for (int i = 0; i < count; ++i) {
        const GdkRectangle& r = rectangles[i];
        GdkRectangle inside;
        if (shown.width > 0 && gdk_rectangle_intersect(&r, &shown_rect, &inside)) {
            if (shared) {
                gdk_draw_image(window, background, shared->Image(), inside.x, inside.y, inside.x, inside.y,
                               inside.width, inside.height);
            } else {
                gdk_draw_drawable(window, background, pixmap_.get(), inside.x, inside.y, inside.x, inside.y,
                                  inside.width, inside.height);
            }
        }
        // What lies right of and below the picture.
        if (r.x + r.width > shown.width) {
            const int left = std::max(r.x, shown.width);
            gdk_draw_rectangle(window, background, TRUE, left, r.y, r.x + r.width - left, r.height);
        }
        if (r.y + r.height > shown.height) {
            const int right = std::min(r.x + r.width, shown.width);
            const int top = std::max(r.y, shown.height);
            if (right > r.x) gdk_draw_rectangle(window, background, TRUE, r.x, top, right - r.x, r.y + r.height - top);
        }
    }
    g_free(rectangles);
    // The server reads shared pixels when it gets to the request: wait for
    // it, so that the next command cannot draw under a copy in progress.
    if (shared) gdk_display_sync(gdk_drawable_get_display(window));
}

void ImageView::OnRealized(GtkWidget* widget, gpointer self) {
    RunGuarded([widget, self] {
        // An X window of its own: the server clips and exposes the picture
        // apart from the rest of the form. It keeps the style's background,
        // so that the area is never seen unpainted.
        gdk_window_ensure_native(gtk_widget_get_window(widget));
        static_cast<ImageView*>(self)->stale_ = true;
    });
}

void ImageView::OnUnrealized(GtkWidget*, gpointer self) {
    RunGuarded([self] {
        auto* view = static_cast<ImageView*>(self);
        view->pixmap_.reset();
        view->uploaded_ = {0, 0};
        view->stale_ = true;
    });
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
    RunGuarded([widget, event, self] { static_cast<ImageView*>(self)->Expose(gtk_widget_get_window(widget), event->region); });
    return TRUE;
}

}  // namespace ui
