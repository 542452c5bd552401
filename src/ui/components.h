#pragma once

// The component model: forms, group boxes, image controls and push buttons as
// plain C++ objects with their bounds, captions and events. The toolkit's
// widgets (their "peers", src/ui/*_gtk.cpp) are made only when a form is
// shown, so a form and its drawing can be built, linked and exercised without
// a display or the toolkit.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "raster/canvas.h"

namespace ui {

class Object {
public:
    virtual ~Object() = default;
};

// Every click handler takes the component that was clicked.
using ClickHandler = std::function<void(Object* sender)>;

struct Bounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class ComponentKind { Form, GroupBox, Image, Button };

// How a control follows its parent when the parent is resized.
enum class Anchoring {
    TopLeft,         // keeps its position and size
    AllSides,        // keeps its distances to all four edges of the parent
    FillParent,      // takes the parent's whole client area
};

// One component of a form's design: where it sits and what it says.
struct ComponentDesign {
    ComponentKind kind;
    const char* name;
    const char* parent;  // nullptr: the form itself
    Bounds bounds;       // relative to the parent's client area
    const char* caption;
    int tab_order;        // -1: not a tab stop
    Anchoring anchoring;
    // What assistive technology reads; nullptr: the caption, else the name.
    const char* accessible_name = nullptr;
    const char* accessible_description = nullptr;
};

// An icon's pixels, RGBA bytes row by row from the top.
struct IconImage {
    int width;
    int height;
    const unsigned char* rgba;
};

struct FormDesign {
    const char* name;
    const char* caption;
    const IconImage* icon;  // for every window of the program; nullptr: none
    Bounds bounds;  // position on screen and client-area size
    std::vector<ComponentDesign> components;
};

class Control : public Object {
public:
    Control(const ComponentDesign& design, Control* parent);

    const std::string& Name() const { return name_; }
    ComponentKind Kind() const { return kind_; }
    Control* Parent() const { return parent_; }
    const std::string& Caption() const { return caption_; }
    int TabOrder() const { return tab_order_; }
    Anchoring Anchors() const { return anchoring_; }
    const Bounds& DesignBounds() const { return design_bounds_; }
    const std::string& AccessibleName() const { return accessible_name_; }
    const std::string& AccessibleDescription() const { return accessible_description_; }

    // Current bounds; the toolkit keeps them up to date once the form is shown.
    int Width() const { return bounds_.width; }
    int Height() const { return bounds_.height; }
    void SetBounds(const Bounds& bounds) { bounds_ = bounds; }

private:
    ComponentKind kind_;
    std::string name_;
    Control* parent_;
    std::string caption_;
    int tab_order_;
    Anchoring anchoring_;
    Bounds design_bounds_;
    Bounds bounds_;
    std::string accessible_name_;
    std::string accessible_description_;
};

class GroupBox : public Control {
public:
    static constexpr ComponentKind kKind = ComponentKind::GroupBox;
    using Control::Control;
};

class Button : public Control {
public:
    static constexpr ComponentKind kKind = ComponentKind::Button;
    using Control::Control;
    ClickHandler OnClick;
    // Runs OnClick with this button as the sender, as a real click does.
    void Click();
};

// Proportional display: the size at which a picture is shown in an area.
// A picture larger than the area is shrunk to fit with integer arithmetic,
// keeping its aspect ratio; one that fits keeps its own size.
struct ShownSize {
    int width;
    int height;
};
ShownSize ProportionalSize(int picture_width, int picture_height, int area_width, int area_height);

// The font a canvas draws its text in.
struct LabelFont {
    std::string description = "Sans 10";
    double dpi = 96.0;
};

// The toolkit's side of an image control, which shows its picture.
class ImagePeer {
public:
    virtual ~ImagePeer() = default;
    // Where a new picture keeps its pixels; nullptr: the heap. The view may
    // hand out memory the display reads straight from, and later asks the
    // picture's memory what it is when it shows it (see presenter_gtk.h).
    virtual std::unique_ptr<raster::PixelMemory> MakePixelMemory(int width, int height) = 0;
    // The picture has changed: show it.
    virtual void PictureChanged() = 0;
};

class Image : public Control {
public:
    static constexpr ComponentKind kKind = ComponentKind::Image;
    Image(const ComponentDesign& design, Control* parent);
    ~Image() override;

    // The drawing surface, the picture the control shows. Made on first use
    // at the control's current size, white, with text in the label font,
    // and never resized afterwards.
    raster::Canvas& Surface();
    // The surface, or nullptr before the first call to Surface().
    const raster::Canvas* SurfaceIfMade() const { return surface_.get(); }

    // Shows what has been drawn on the canvas: call it once a command has
    // drawn, not per drawing call.
    void Invalidate();
    // The toolkit's side while it shows this control (nullptr: none), which
    // unhooks itself as it goes.
    void SetPeer(ImagePeer* peer) { peer_ = peer; }
    ImagePeer* Peer() const { return peer_; }

    // The font of a canvas made from now on; "Sans 10" at 96 dpi until the
    // toolkit side hands over its user-interface font.
    void SetLabelFont(LabelFont font) { font_ = std::move(font); }

private:
    std::unique_ptr<raster::Canvas> surface_;
    LabelFont font_;
    ImagePeer* peer_ = nullptr;
};

// The toolkit's side of a form: its window and widgets.
class FormPeer {
public:
    virtual ~FormPeer() = default;
    virtual void Show() = 0;
};

class Form : public Control {
public:
    static constexpr ComponentKind kKind = ComponentKind::Form;
    explicit Form(const FormDesign& design);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const IconImage* Icon() const { return icon_; }
    const std::vector<std::unique_ptr<Control>>& Components() const { return components_; }

    // The component called `name` of type T; throws std::logic_error when the
    // design has none, so a mistyped name fails at start-up, not at a click.
    template <typename T>
    T* Find(const std::string& name) const {
        Control* found = FindControl(name);
        if (found && found->Kind() == T::kKind) return static_cast<T*>(found);
        ThrowMissing(name);
    }

    // The toolkit's window and widgets, made by the application when it
    // shows the form; they go first when the form goes.
    void SetPeer(std::unique_ptr<FormPeer> peer) { peer_ = std::move(peer); }
    bool Shown() const { return peer_ != nullptr; }
    void Show() {
        if (peer_) peer_->Show();
    }
    // Runs when the user closes the window (the window manager's close).
    std::function<void()> OnClose;

private:
    Control* FindControl(const std::string& name) const;
    [[noreturn]] static void ThrowMissing(const std::string& name);

    const IconImage* icon_;
    std::vector<std::unique_ptr<Control>> components_;
    std::unique_ptr<FormPeer> peer_;  // declared last: it goes first
};

}  // namespace ui
