#pragma once

// The component model: forms, group boxes, image controls and push buttons as
// plain C++ objects with their bounds, captions and events. The toolkit's
// widgets (their "peers") are made only when a form is shown, so a form and
// its drawing can be built and exercised without a display.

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
    const char* caption;  // for an image, the name assistive technology reads
    int tab_order;        // -1: not a tab stop
    Anchoring anchoring;
};

struct FormDesign {
    const char* name;
    const char* caption;
    const char* icon_name;  // from the icon theme, for every window of the program; nullptr: none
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

    // Current bounds; the toolkit keeps them up to date once the form is shown.
    int Left() const { return bounds_.left; }
    int Top() const { return bounds_.top; }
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
};

class GroupBox : public Control {
public:
    using Control::Control;
};

class Button : public Control {
public:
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

class Image : public Control {
public:
    Image(const ComponentDesign& design, Control* parent);
    ~Image() override;

    // The drawing surface. Made on first use at the control's current size,
    // white, and never resized afterwards. Asking for it marks the control
    // for repainting, since the caller is about to draw.
    raster::Canvas& Canvas();
    // The picture, or nullptr before the first call to Canvas().
    const raster::Canvas* Picture() const { return picture_.get(); }

    // Called whenever the picture may have changed (set by the toolkit side).
    void SetRepaintRequest(std::function<void()> request) { repaint_ = std::move(request); }

private:
    std::unique_ptr<raster::Canvas> picture_;
    std::function<void()> repaint_;
};

// The font labels are drawn in: the toolkit's user-interface font once the
// application is initialised, "Sans 10" at 96 dpi before that.
struct LabelFont {
    std::string description = "Sans 10";
    double dpi = 96.0;
};
void SetLabelFont(LabelFont font);
const LabelFont& GetLabelFont();

class FormPeer;
struct FormPeerDelete {
    void operator()(FormPeer* peer) const;
};

class Form : public Control {
public:
    explicit Form(const FormDesign& design);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& IconName() const { return icon_name_; }
    const std::vector<std::unique_ptr<Control>>& Components() const { return components_; }

    // The component called `name` of type T; throws std::logic_error when the
    // design has none, so a mistyped name fails at start-up, not at a click.
    template <typename T>
    T* Find(const std::string& name) const {
        if (auto* found = dynamic_cast<T*>(FindControl(name))) return found;
        ThrowMissing(name);
    }

    // Makes the toolkit's window and widgets and shows them.
    void Show();
    bool HasPeer() const { return peer_ != nullptr; }
    // Runs when the user closes the window (the window manager's close).
    std::function<void()> OnClose;

private:
    Control* FindControl(const std::string& name) const;
    [[noreturn]] static void ThrowMissing(const std::string& name);

    std::string icon_name_;
    std::vector<std::unique_ptr<Control>> components_;
    std::unique_ptr<FormPeer, FormPeerDelete> peer_;  // declared last: it goes first
};

}  // namespace ui
