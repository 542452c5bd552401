#include "ui/image_gtk.h"

#include <algorithm>
#include <bit>
#include <new>

#include "raster/shrink.h"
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
    failure_told_ = false;  // a new picture: a failure to show it is news
    if (GdkWindow* window = gtk_widget_get_window(area_)) gdk_window_invalidate_rect(window, nullptr, FALSE);
}

namespace {

constexpr const char* kShownUnshrunk =
    "Out of memory: there was not enough memory to shrink the picture to the window, so it is shown at its own "
    "size, clipped. A window large enough for the whole picture needs no shrunk copy; closing other programs "
    "helps too.";
constexpr const char* kNotShown =
    "Out of memory: there was not enough memory to show the picture. Close other programs, or make the window "
    "smaller and plot again.";

// RGB bytes of `count` canvas pixels.
void ToRgb(const std::uint32_t* in, int count, std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        *out++ = static_cast<std::uint8_t>(in[i] >> 16);
        *out++ = static_cast<std::uint8_t>(in[i] >> 8);
        *out++ = static_cast<std::uint8_t>(in[i]);
    }
}

// Rows per strip for rows of `row_bytes`: a bounded buffer however large the picture.
int StripRows(std::size_t row_bytes, int rows) {
    return static_cast<int>(std::min<std::size_t>(rows, std::max<std::size_t>(1, kStripBytes / row_bytes)));
}

}  // namespace

bool ImageView::ReserveStrip(int width, int height) noexcept {
    const std::size_t row_bytes = std::size_t(width) * 3;
    const std::size_t bytes = row_bytes * StripRows(row_bytes, height);
    try {
        if (strip_.size() < bytes) strip_.resize(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Writes the rows of `part` into `target` at the same place, a strip of RGB
// bytes at a time; `row_pixels(y)` gives row y's canvas pixels from part.x
// on. The strip is reserved for part's size.
template <typename RowPixels>
void ImageView::DrawRows(GdkDrawable* target, GdkGC* gc, const GdkRectangle& part, RowPixels&& row_pixels) {
    const std::size_t row_bytes = std::size_t(part.width) * 3;
    const int strip_rows = StripRows(row_bytes, part.height);
    for (int top = part.y; top < part.y + part.height; top += strip_rows) {
        const int rows = std::min(strip_rows, part.y + part.height - top);
        for (int i = 0; i < rows; ++i) ToRgb(row_pixels(top + i), part.width, strip_.data() + i * row_bytes);
        gdk_draw_rgb_image(target, gc, part.x, top, part.width, rows, GDK_RGB_DITHER_NONE, strip_.data(),
                           static_cast<int>(row_bytes));
    }
}

// Makes the pixmap for `shown` and converts the picture into it (shrunk a
// row at a time where `shown` is smaller), a strip at a time. False when
// memory ran out, here or in the X server: the server's refusals are
// trapped, not left to end the program.
bool ImageView::Upload(GdkWindow* window, const raster::Canvas& picture, ShownSize shown) {
    const bool shrunk = shown.width != picture.Width() || shown.height != picture.Height();
    if (!ReserveStrip(shown.width, shown.height)) return false;
    if (shrunk) {
        try {
            row_.resize(shown.width);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    if (!pixmap_ || uploaded_.width != shown.width || uploaded_.height != shown.height) {
        pixmap_.reset();  // the old one's memory first
        uploaded_ = {0, 0};
        gdk_error_trap_push();
        pixmap_ = glib::TakeGObject(gdk_pixmap_new(window, shown.width, shown.height, -1));
        gdk_flush();
        if (gdk_error_trap_pop() != 0) {
            DropRefusedPixmap();
            return false;
        }
    }
    gdk_error_trap_push();
    DrawRows(pixmap_.get(), gtk_widget_get_style(area_)->black_gc, {0, 0, shown.width, shown.height},
             [&](int y) -> const std::uint32_t* {
                 if (!shrunk) return picture.Pixels() + std::size_t(y) * picture.Width();
                 raster::ShrinkRow(picture, shown.width, shown.height, y, row_.data());
                 return row_.data();
             });
    gdk_flush();
    if (gdk_error_trap_pop() != 0) {
        DropRefusedPixmap();
        return false;
    }
    uploaded_ = shown;
    stale_ = false;
    return true;
}

// Freeing a pixmap the server never made is an error of its own: trapped too.
void ImageView::DropRefusedPixmap() {
    gdk_error_trap_push();
    pixmap_.reset();
    gdk_flush();
    gdk_error_trap_pop();
}

// The picture at its own size, the part `part` of it, straight into the
// window: the stand-in for a pixmap that could not be made.
bool ImageView::DrawDirect(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, const GdkRectangle& part) {
    if (!ReserveStrip(part.width, part.height)) return false;
    DrawRows(window, gc, part,
             [&](int y) { return picture.Pixels() + std::size_t(y) * picture.Width() + part.x; });
    return true;
}

void ImageView::Report(const char* message) {
    if (failure_told_) return;
    failure_told_ = true;
    ReportEscapedException(message);  // the box opens from the loop, after this paint
}

// Where the picture's rectangle comes from in this expose, uploading it
// first where it changed.
ImageView::Plan ImageView::PlanExpose(GdkWindow* window, const raster::Canvas* picture) {
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return {Source::kNothing, {0, 0}};
    GtkAllocation allocation;
    gtk_widget_get_allocation(area_, &allocation);
    const ShownSize area{allocation.width, allocation.height};
    const ShownSize shown = ProportionalSize(picture->Width(), picture->Height(), area.width, area.height);
    if (shown.width <= 0 || shown.height <= 0) return {Source::kNothing, {0, 0}};
    const bool at_own_size = shown.width == picture->Width() && shown.height == picture->Height();
    const bool shared = shared_ == &picture->Memory();
    if (at_own_size && shared) {
        failure_told_ = false;  // nothing to make: a repaint that cannot fail
        return {Source::kSharedImage, shown};
    }
    if (!stale_ && uploaded_.width == shown.width && uploaded_.height == shown.height) return {Source::kPixmap, shown};
    if (Upload(window, *picture, shown)) {
        failure_told_ = false;
        if (stand_in_shown_) {
            // What the stand-in painted outside this expose goes too.
            stand_in_shown_ = false;
            gdk_window_invalidate_rect(window, nullptr, FALSE);
        }
        return {Source::kPixmap, shown};
    }
    stand_in_shown_ = true;
    if (!at_own_size) Report(kShownUnshrunk);
    const ShownSize clipped{std::min(picture->Width(), area.width), std::min(picture->Height(), area.height)};
    return {shared ? Source::kSharedImage : Source::kDirect, clipped};
}

// The picture's rectangle comes from the plan's source; the rest of the
// region is the area's background.
void ImageView::Expose(GdkWindow* window, GdkRegion* region) {
    const raster::Canvas* picture = image_.SurfaceIfMade();
    const Plan plan = PlanExpose(window, picture);
    const ShownSize covered = plan.covered;
    GdkRectangle* rectangles = nullptr;
    int count = 0;
    gdk_region_get_rectangles(region, &rectangles, &count);
    const GdkRectangle picture_rect{0, 0, covered.width, covered.height};
    GdkGC* background = gtk_widget_get_style(area_)->bg_gc[gtk_widget_get_state(area_)];
    for (int i = 0; i < count; ++i) {
        const GdkRectangle& r = rectangles[i];
        GdkRectangle inside;
        if (covered.width > 0 && gdk_rectangle_intersect(&r, &picture_rect, &inside)) {
            switch (plan.source) {
                case Source::kSharedImage:
                    gdk_draw_image(window, background, shared_->Image(), inside.x, inside.y, inside.x, inside.y,
                                   inside.width, inside.height);
                    break;
                case Source::kPixmap:
                    gdk_draw_drawable(window, background, pixmap_.get(), inside.x, inside.y, inside.x, inside.y,
                                      inside.width, inside.height);
                    break;
                case Source::kDirect:
                    if (!DrawDirect(window, background, *picture, inside)) {
                        gdk_draw_rectangle(window, background, TRUE, inside.x, inside.y, inside.width, inside.height);
                        Report(kNotShown);
                    }
                    break;
                case Source::kNothing:
                    break;
            }
        }
        // What lies right of and below the picture.
        if (r.x + r.width > covered.width) {
            const int left = std::max(r.x, covered.width);
            gdk_draw_rectangle(window, background, TRUE, left, r.y, r.x + r.width - left, r.height);
        }
        if (r.y + r.height > covered.height) {
            const int right = std::min(r.x + r.width, covered.width);
            const int top = std::max(r.y, covered.height);
            if (right > r.x) gdk_draw_rectangle(window, background, TRUE, r.x, top, right - r.x, r.y + r.height - top);
        }
    }
    g_free(rectangles);
    // The server reads shared pixels when it gets to the request: wait for
    // it, so that the next command cannot draw under a copy in progress.
    if (plan.source == Source::kSharedImage) gdk_display_sync(gdk_drawable_get_display(window));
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
    RunGuarded(
        [widget, event, self] { static_cast<ImageView*>(self)->Expose(gtk_widget_get_window(widget), event->region); });
    return TRUE;
}

}  // namespace ui
