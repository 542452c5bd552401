/*
 * Builds a form's controls from its design rows and gives them the behaviour that needs no
 * toolkit: clicks, proportional sizing and an image's drawing surface. The form owns its controls
 * in one flat list, while the parent links are plain pointers into that list or to the form.
 * Drawing goes to an image's surface first; Invalidate then has the peer, if one is set, show it.
 */
#include "ui/components.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "raster/pango_text.h"

namespace ui {

// The accessible name falls back on caption_ and name_, so both must stay declared before it:
// members are initialised in declaration order. A null caption becomes empty, but the name must
// not be null.
Control::Control(const ComponentDesign& design, Control* parent)
    : kind_(design.kind),
      name_(design.name),
      parent_(parent),
      caption_(design.caption ? design.caption : ""),
      tab_order_(design.tab_order),
      anchoring_(design.anchoring),
      design_bounds_(design.bounds),
      bounds_(design.bounds),
      accessible_name_(design.accessible_name ? design.accessible_name
                       : !caption_.empty()    ? caption_
                                              : name_),
      accessible_description_(design.accessible_description ? design.accessible_description : "") {}

void Button::Click() {
    if (OnClick) OnClick(this);
}

ShownSize ProportionalSize(int picture_width, int picture_height, int area_width, int area_height) {
    if (picture_width <= 0 || picture_height <= 0) return {0, 0};
    if (picture_width <= area_width && picture_height <= area_height) return {picture_width, picture_height};
    // Multiplies before dividing to keep precision, in 64 bits because 50000 * 50000 already
    // overflows a 32-bit int.
    const auto scaled = [](int a, int b, int c) { return static_cast<int>(std::int64_t{a} * b / c); };
    ShownSize shown{area_width, scaled(picture_height, area_width, picture_width)};
    // Fitting the width can leave the height too large: 400x300 in 200x100 first gives 200x150,
    // then 133x100, rounded down.
    if (shown.height > area_height) {
        shown = {scaled(picture_width, area_height, picture_height), area_height};
    }
    return shown;
}

Image::Image(const ComponentDesign& design, Control* parent) : Control(design, parent) {}

Image::~Image() = default;

raster::Canvas& Image::Surface() {
    if (!surface_) {
        // The peer is asked for memory only at this first call, so one set later does not change
        // where the pixels live.
        surface_ = std::make_unique<raster::Canvas>(
            Width(), Height(), raster::kWhite, raster::MakePangoTextRenderer(font_.description, font_.dpi),
            peer_ && Width() > 0 && Height() > 0 ? peer_->MakePixelMemory(Width(), Height()) : nullptr);
    }
    return *surface_;
}

void Image::Invalidate() {
    if (peer_) peer_->PictureChanged();
}

namespace {
ComponentDesign FormRow(const FormDesign& design) {
    return {ComponentKind::Form, design.name, nullptr, design.bounds, design.caption, -1,
            Anchoring::TopLeft};
}
}  // namespace

Form::Form(const FormDesign& design) : Control(FormRow(design), nullptr), icon_(design.icon) {
    for (const ComponentDesign& row : design.components) {
        // Finds only controls already built, so a parent's row must precede its children's.
        Control* parent = row.parent ? FindControl(row.parent) : this;
        if (!parent) ThrowMissing(row.parent);
        switch (row.kind) {
            case ComponentKind::GroupBox:
                components_.push_back(std::make_unique<GroupBox>(row, parent));
                break;
            case ComponentKind::Image:
                components_.push_back(std::make_unique<Image>(row, parent));
                break;
            case ComponentKind::Button:
                components_.push_back(std::make_unique<Button>(row, parent));
                break;
            case ComponentKind::Form:
                throw std::logic_error("a form cannot hold another form");
        }
    }
}

Form::~Form() = default;  // peer_, declared last, goes first

Control* Form::FindControl(const std::string& name) const {
    for (const auto& component : components_) {
        if (component->Name() == name) return component.get();
    }
    return nullptr;
}

void Form::ThrowMissing(const std::string& name) {
    throw std::logic_error("the form's design has no component \"" + name + "\" of that kind");
}

}  // namespace ui
