#include "raster/pango_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cairo/cairo_ptr.h"
#include "glib/gobject_ptr.h"

namespace raster {

namespace {

using glib::GObjectPtr;
using glib::TakeGObject;
using glib::WrapGObject;

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

class PangoTextRenderer final : public TextRenderer {
public:
    PangoTextRenderer(const std::string& font, double dpi)
        // The process's shared font map: fonts the toolkit has loaded for its
        // own widgets are not loaded a second time.
        : font_map_(WrapGObject(pango_cairo_font_map_get_default())),
          context_(TakeGObject(pango_font_map_create_context(font_map_.get()))),
          font_(pango_font_description_from_string(font.c_str())) {
        // Grey-level anti-aliasing and whole-pixel metrics: the same glyphs on
        // every screen, and line boxes of whole pixels.
        cairo::FontOptionsPtr options(cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context_.get(), options.get());
        pango_cairo_context_set_resolution(context_.get(), dpi);
        layout_ = TakeGObject(pango_layout_new(context_.get()));
        pango_layout_set_font_description(layout_.get(), font_.get());
        // With no font installed at all, Pango measures its placeholder glyphs
        // from memory it never set, so labels came out at random sizes or not
        // at all. Then we draw the placeholder ourselves, the same every time.
        have_font_ = TakeGObject(pango_font_map_load_font(font_map_.get(), context_.get(), font_.get())) != nullptr;
    }

    TextExtent Measure(std::string_view text) override { return Glyphs(text).extent; }

    // Labels repeat (the same seventeen on every plot), so each text is laid
    // out and rasterised once, as a coverage mask, and blended from then on.
    void Draw(Canvas& canvas, int x, int y, std::string_view text, Color ink) override {
        const Rendered& glyphs = Glyphs(text);
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min<long>(canvas.Width(), long{x} + glyphs.extent.width);
        const int y1 = std::min<long>(canvas.Height(), long{y} + glyphs.extent.height);
        for (int row = y0; row < y1; ++row) {
            const std::uint8_t* coverage = glyphs.coverage.data() + static_cast<std::size_t>(row - y) * glyphs.stride;
            std::uint32_t* pixels = canvas.Pixels() + static_cast<std::size_t>(row) * canvas.Width();
            for (int column = x0; column < x1; ++column) {
                const unsigned a = coverage[column - x];
                if (a == 0) continue;
                const Color under = Color::FromPixel(pixels[column]);
                const auto mix = [a](unsigned over, unsigned below) {
                    return static_cast<std::uint8_t>((over * a + below * (255 - a) + 127) / 255);
                };
                pixels[column] =
                    Color{mix(ink.red, under.red), mix(ink.green, under.green), mix(ink.blue, under.blue)}.ToPixel();
            }
        }
    }

private:
    struct Rendered {
        TextExtent extent;
        int stride = 0;
        std::vector<std::uint8_t> coverage;  // glyph ink, 0..255, clipped to the line box
    };

    const Rendered& Glyphs(std::string_view text) {
        auto found = cache_.find(text);
        if (found != cache_.end()) return found->second;
        if (cache_.size() >= kCacheLimit) cache_.clear();  // only ever hit by texts other than labels
        const std::string key(text);
        return cache_.emplace(key, have_font_ ? Rasterise(key) : Placeholder(key)).first->second;
    }

    Rendered Rasterise(const std::string& key) {
        pango_layout_set_text(layout_.get(), key.data(), static_cast<int>(key.size()));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout_.get(), nullptr, &logical);
        Rendered rendered;
        rendered.extent = {logical.width, logical.height};
        if (logical.width > 0 && logical.height > 0) {
            cairo::SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, logical.width, logical.height));
            cairo::ContextPtr cr(cairo_create(mask.get()));
            if (cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS) {
                // Filled as outlines rather than shown as glyphs: showing
                // glyphs on an image surface makes pixman's global glyph
                // cache, 256 KB kept for the life of the program, for
                // seventeen labels that are rasterised once.
                pango_cairo_layout_path(cr.get(), layout_.get());
                cairo_fill(cr.get());
                cairo_surface_flush(mask.get());
                rendered.stride = cairo_image_surface_get_stride(mask.get());
                const std::uint8_t* data = cairo_image_surface_get_data(mask.get());
                rendered.coverage.assign(data, data + static_cast<std::size_t>(rendered.stride) * logical.height);
            }
        }
        if (rendered.coverage.empty()) rendered.extent = {0, 0};
        return rendered;
    }

    // Pango's own placeholder without a font: a hollow box in a cell of
    // kPlaceholderWidth x kPlaceholderHeight for every character.
    static Rendered Placeholder(const std::string& text) {
        const glong characters = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
        Rendered rendered;
        if (characters <= 0) return rendered;
        rendered.extent = {static_cast<int>(characters) * kPlaceholderWidth, kPlaceholderHeight};
        rendered.stride = rendered.extent.width;
        rendered.coverage.assign(static_cast<std::size_t>(rendered.stride) * kPlaceholderHeight, 0);
        const auto ink = [&](int x, int y) {
            rendered.coverage[static_cast<std::size_t>(y) * rendered.stride + x] = 255;
        };
        for (int cell = 0; cell < characters; ++cell) {
            const int left = cell * kPlaceholderWidth + 1, right = (cell + 1) * kPlaceholderWidth - 2;
            const int top = 1, bottom = kPlaceholderHeight - 2;
            for (int x = left; x <= right; ++x) ink(x, top), ink(x, bottom);
            for (int y = top; y <= bottom; ++y) ink(left, y), ink(right, y);
        }
        return rendered;
    }

    GObjectPtr<PangoFontMap> font_map_;
    GObjectPtr<PangoContext> context_;
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> font_;
    GObjectPtr<PangoLayout> layout_;
    bool have_font_ = false;
    static constexpr int kPlaceholderWidth = 10, kPlaceholderHeight = 14;  // Pango's unknown-glyph cell
    static constexpr std::size_t kCacheLimit = 256;
    std::map<std::string, Rendered, std::less<>> cache_;
};

}  // namespace

std::unique_ptr<TextRenderer> MakePangoTextRenderer(const std::string& font, double dpi) {
    return std::make_unique<PangoTextRenderer>(font, dpi);
}

}  // namespace raster
