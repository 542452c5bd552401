#include "ui/presenter_gtk.h"

#include <algorithm>
#include <bit>
#include <climits>

#include <gdk/gdkx.h>

#include "raster/shrink.h"
#include "ui/application.h"
#include "ui/x_request_trap.h"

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

// RGB bytes per call (the toolkit splits a call into requests of its own):
// a bounded buffer however large the picture, and large enough that a
// picture goes up in a handful of calls.
constexpr std::size_t kStripBytes = std::size_t{1} << 20;

constexpr const char* kShownUnshrunk =
    "Out of memory: there was not enough memory to shrink the picture to the window, so it is shown at its own "
    "size, clipped. A window large enough for the whole picture needs no shrunk copy; closing other programs "
    "helps too.";

// The server keeps this image's pixels exactly as a canvas does.
bool InCanvasFormat(const GdkImage& image) {
    const GdkVisual& visual = *image.visual;
    const GdkByteOrder native = std::endian::native == std::endian::little ? GDK_LSB_FIRST : GDK_MSB_FIRST;
    return visual.type == GDK_VISUAL_TRUE_COLOR && visual.red_mask == 0xff0000 && visual.green_mask == 0xff00 &&
           visual.blue_mask == 0xff && image.bpp == 4 && image.bpl == image.width * 4 && image.byte_order == native;
}

// Rows per request for `rows` rows of `row_bytes`.
int StripRows(std::size_t row_bytes, int rows) {
    return static_cast<int>(std::min<std::size_t>(rows, std::max<std::size_t>(1, kStripBytes / row_bytes)));
}

// RGB bytes of `count` canvas pixels.
void ToRgb(const std::uint32_t* in, int count, std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        *out++ = static_cast<std::uint8_t>(in[i] >> 16);
        *out++ = static_cast<std::uint8_t>(in[i] >> 8);
        *out++ = static_cast<std::uint8_t>(in[i]);
    }
}

}  // namespace

std::unique_ptr<raster::PixelMemory> PicturePresenter::MakePixelMemory(GdkVisual* visual, int width, int height) {
    // A strip for any part at most `width` wide holds the smaller of one
    // call's bytes and the whole part. Pages never written cost nothing.
    // Taken before anything changes: running out leaves the old picture's
    // buffers as they were.
    const std::size_t row_bytes = std::size_t(width) * 3;
    const std::uint64_t picture_bytes = std::uint64_t{row_bytes} * std::uint64_t(height);  // past 2^32 on 32 bits
    auto strip = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(kStripBytes, row_bytes), picture_bytes)));
    auto row = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(width));
    std::unique_ptr<raster::PixelMemory> memory;
    if (4LL * width * height <= INT_MAX) {  // the toolkit sizes the shared segment in an int
        // Without shared memory (a remote display) there is no such image.
        auto image = glib::TakeGObject(gdk_image_new(GDK_IMAGE_SHARED, visual, width, height));
        if (image && InCanvasFormat(*image)) memory = std::make_unique<SharedImageMemory>(std::move(image));
    }
    strip_ = std::move(strip);
    row_ = std::move(row);
    buffers_for_ = {width, height};
    return memory;
}

void PicturePresenter::PictureChanged() {
    stale_ = true;
    failure_told_ = false;
}

void PicturePresenter::WindowGone() {
    pixmap_.reset();
    uploaded_ = {0, 0};
    stale_ = true;
}

// Writes the rows of `part` into `target` at the same place, a strip at a
// time; `row_pixels(y)` gives row y's canvas pixels from part.x on.
template <typename RowPixels>
void PicturePresenter::DrawRows(GdkDrawable* target, GdkGC* gc, const GdkRectangle& part, RowPixels&& row_pixels) {
    const std::size_t row_bytes = std::size_t(part.width) * 3;
    const int strip_rows = StripRows(row_bytes, part.height);
    for (int top = part.y; top < part.y + part.height; top += strip_rows) {
        const int rows = std::min(strip_rows, part.y + part.height - top);
        for (int i = 0; i < rows; ++i) ToRgb(row_pixels(top + i), part.width, strip_.get() + i * row_bytes);
        gdk_draw_rgb_image(target, gc, part.x, top, part.width, rows, GDK_RGB_DITHER_NONE, strip_.get(),
                           static_cast<int>(row_bytes));
    }
}

// Shrunk a row at a time where `shown` is smaller. One trap for it all: one
// round trip, and one more where a pixmap is made.
bool PicturePresenter::Upload(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture, ShownSize shown) {
    const bool shrunk = shown.width != picture.Width() || shown.height != picture.Height();
    RequestTrap trap(GDK_WINDOW_XDISPLAY(window));
    const auto refused = [&] {
        // Freeing a pixmap the server never made is refused too: under the trap.
        pixmap_.reset();
        uploaded_ = {0, 0};
        trap.Refused();
        return false;
    };
    if (!pixmap_ || uploaded_.width != shown.width || uploaded_.height != shown.height) {
        pixmap_.reset();  // the old one's memory first
        uploaded_ = {0, 0};
        pixmap_ = glib::TakeGObject(gdk_pixmap_new(window, shown.width, shown.height, -1));
        // Its answer before any RGB drawing: the toolkit's first sets up its
        // shared images under GDK's own trap, which would take our refusal
        // for a failed attach and give up shared memory for the session.
        if (trap.Refused()) return refused();
    }
    DrawRows(pixmap_.get(), gc, {0, 0, shown.width, shown.height}, [&](int y) -> const std::uint32_t* {
        if (!shrunk) return picture.Pixels() + std::size_t(y) * picture.Width();
        raster::ShrinkRow(picture, shown.width, shown.height, y, row_.get());
        return row_.get();
    });
    if (trap.Refused()) return refused();
    uploaded_ = shown;
    stale_ = false;
    return true;
}

PicturePresenter::Source PicturePresenter::Prepare(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture,
                                                   ShownSize shown) {
    const bool at_own_size = shown.width == picture.Width() && shown.height == picture.Height();
    const bool shared = dynamic_cast<const SharedImageMemory*>(&picture.Memory()) != nullptr;
    if (at_own_size && shared) {
        failure_told_ = false;  // nothing to make: a repaint that cannot fail
        return Source::kSharedImage;
    }
    if (!stale_ && uploaded_.width == shown.width && uploaded_.height == shown.height) return Source::kPixmap;
    if (Upload(window, gc, picture, shown)) {
        failure_told_ = false;
        stand_in_shown_ = false;
        return Source::kPixmap;
    }
    stand_in_shown_ = true;
    if (!at_own_size && !failure_told_) {
        failure_told_ = true;
        ReportEscapedException(kShownUnshrunk);  // the box opens from the loop, after this paint
    }
    return shared ? Source::kSharedImage : Source::kDirect;
}

PicturePresenter::Presented PicturePresenter::Present(GdkWindow* window, GdkGC* gc, const raster::Canvas& picture,
                                                      const GdkRegion* region) {
    int area_width = 0, area_height = 0;
    gdk_drawable_get_size(window, &area_width, &area_height);
    const ShownSize shown = ProportionalSize(picture.Width(), picture.Height(), area_width, area_height);
    // The buffers are made with the picture; one made without them is not shown.
    const bool fits = picture.Width() <= buffers_for_.width && picture.Height() <= buffers_for_.height;
    if (shown.width <= 0 || shown.height <= 0 || !fits) return {};
    const bool stand_in_before = stand_in_shown_;
    const Source source = Prepare(window, gc, picture, shown);
    Presented presented;
    presented.covered = source == Source::kPixmap ? GdkRectangle{0, 0, shown.width, shown.height}
                                                  : GdkRectangle{0, 0, std::min(picture.Width(), area_width),
                                                                 std::min(picture.Height(), area_height)};
    presented.whole = stand_in_before && !stand_in_shown_;
    const auto paint = [&](const GdkRectangle& r) {
        switch (source) {
            case Source::kSharedImage:
                gdk_draw_image(window, gc, static_cast<const SharedImageMemory&>(picture.Memory()).Image(), r.x,
                               r.y, r.x, r.y, r.width, r.height);
                break;
            case Source::kPixmap:
                gdk_draw_drawable(window, gc, pixmap_.get(), r.x, r.y, r.x, r.y, r.width, r.height);
                break;
            case Source::kDirect:
                DrawRows(window, gc, r,
                         [&](int y) { return picture.Pixels() + std::size_t(y) * picture.Width() + r.x; });
                break;
        }
    };
    if (presented.whole) {
        paint(presented.covered);
    } else {
        ForEachRectangle(region, [&](const GdkRectangle& exposed) {
            GdkRectangle r;
            if (gdk_rectangle_intersect(&exposed, &presented.covered, &r)) paint(r);
        });
    }
    // The server reads shared pixels when it gets to the request: wait for
    // it, so that the next command cannot draw under a copy in progress.
    if (source == Source::kSharedImage) gdk_display_sync(gdk_drawable_get_display(window));
    return presented;
}

}  // namespace ui
