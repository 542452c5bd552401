#include "raster/pango_text.h"

#include <pango/pangocairo.h>

#include "raster/gobject_ptr.h"

namespace raster {

namespace {

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};

class PangoTextRenderer final : public TextRenderer {
public:
    PangoTextRenderer(const std::string& font, double dpi)
        : font_map_(TakeGObject(pango_cairo_font_map_new())),
          context_(TakeGObject(pango_font_map_create_context(font_map_.get()))),
          font_(pango_font_description_from_string(font.c_str())) {
        // Grey-level anti-aliasing and whole-pixel metrics: the same glyphs on
        // every screen, and line boxes of whole pixels.
        CairoFontOptionsPtr options(cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(context_.get(), options.get());
        pango_cairo_context_set_resolution(context_.get(), dpi);
        layout_ = TakeGObject(pango_layout_new(context_.get()));
        pango_layout_set_font_description(layout_.get(), font_.get());
    }

    TextExtent Measure(std::string_view text) override {
        SetText(text);
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout_.get(), nullptr, &logical);
        return {logical.width, logical.height};
    }

    void Draw(Canvas& canvas, int x, int y, std::string_view text, Color ink) override {
        const TextExtent box = Measure(text);
        cairo_t* cr = CairoFor(canvas);
        if (!cr) return;
        cairo_save(cr);
        // Glyph ink may overhang the line box; the box is all a label owns.
        cairo_rectangle(cr, x, y, box.width, box.height);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, ink.red / 255.0, ink.green / 255.0, ink.blue / 255.0);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout_.get());
        cairo_restore(cr);
        cairo_surface_flush(surface_.get());
    }

private:
    void SetText(std::string_view text) {
        if (text != text_) {
            text_.assign(text);
            pango_layout_set_text(layout_.get(), text_.data(), static_cast<int>(text_.size()));
        }
    }

    // A cairo context over the canvas's own buffer, kept while the canvas
    // stays the same (a canvas never reallocates its pixels).
    cairo_t* CairoFor(Canvas& canvas) {
        if (canvas.Width() == 0 || canvas.Height() == 0) return nullptr;
        if (bound_pixels_ != canvas.Pixels() || bound_width_ != canvas.Width() ||
            bound_height_ != canvas.Height()) {
            cr_.reset();
            surface_.reset(cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(canvas.Pixels()), CAIRO_FORMAT_RGB24, canvas.Width(),
                canvas.Height(), canvas.Width() * 4));
            cr_.reset(cairo_create(surface_.get()));
            bound_pixels_ = canvas.Pixels();
            bound_width_ = canvas.Width();
            bound_height_ = canvas.Height();
        }
        if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
        // Pixels may have changed behind cairo's back since the last label.
        cairo_surface_mark_dirty(surface_.get());
        return cr_.get();
    }

    GObjectPtr<PangoFontMap> font_map_;
    GObjectPtr<PangoContext> context_;
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> font_;
    GObjectPtr<PangoLayout> layout_;
    std::string text_;

    const std::uint32_t* bound_pixels_ = nullptr;
    int bound_width_ = 0;
    int bound_height_ = 0;
    CairoSurfacePtr surface_;
    CairoPtr cr_;
};

}  // namespace

std::unique_ptr<TextRenderer> MakePangoTextRenderer(const std::string& font, double dpi) {
    return std::make_unique<PangoTextRenderer>(font, dpi);
}

}  // namespace raster
