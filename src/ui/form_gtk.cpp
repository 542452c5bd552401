// The toolkit side of a form: a top-level window holding a fixed-position
// container, with one widget per component of the design.

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ui/application.h"
#include "ui/components.h"
#include "ui/form_gtk.h"
#include "ui/image_gtk.h"

namespace ui {

namespace {

// The toolkit's user-interface font at the screen's resolution.
LabelFont ToolkitFont(GtkWidget* widget) {
    LabelFont font;
    gchar* name = nullptr;
    g_object_get(gtk_widget_get_settings(widget), "gtk-font-name", &name, nullptr);
    if (name && *name) font.description = name;
    g_free(name);
    const double dpi = gdk_screen_get_resolution(gtk_widget_get_screen(widget));
    if (dpi > 0) font.dpi = dpi;
    return font;
}

}  // namespace

class GtkFormPeer final : public FormPeer {
public:
    GtkFormPeer(Form& form, const WindowIcon* icon);
    ~GtkFormPeer() override;
    GtkFormPeer(const GtkFormPeer&) = delete;
    GtkFormPeer& operator=(const GtkFormPeer&) = delete;

    void Show() override { gtk_widget_show_all(window_); }

private:
    struct Placed {
        Control* control;
        GtkWidget* widget;  // what sits in the parent: for a button, its event box
    };

    GtkWidget* MakeWidget(Control& control);
    GtkWidget* WidgetOf(const Control* control) const;
    void Anchor(const GtkAllocation& area);
    static void FitCaption(GtkWidget* frame, int width);

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void OnFixedAllocating(GtkWidget*, GtkAllocation* area, gpointer self);
    static void OnClicked(GtkButton*, gpointer button);
    static void OnHolderRealized(GtkWidget* holder, gpointer);

    Form& form_;
    GtkWidget* window_;  // a toplevel: ours to destroy
    GtkWidget* fixed_;
    std::vector<Placed> placed_;
    std::vector<std::unique_ptr<ImageView>> images_;  // window_'s destruction signals them, if they live
};

GtkFormPeer::GtkFormPeer(Form& form, const WindowIcon* icon) : form_(form) {
    const Bounds& bounds = form.DesignBounds();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), form.Caption().c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), bounds.width, bounds.height);
    gtk_window_move(GTK_WINDOW(window_), bounds.left, bounds.top);
    // Resizable with no limits: without an explicit minimum, the toolkit
    // would not let the window shrink below its children's extent.
    GdkGeometry geometry{};
    geometry.min_width = 1;
    geometry.min_height = 1;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);

    fixed_ = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window_), fixed_);
    // Before the container's own handler: it then places each child at the
    // size the anchoring gives, in one pass.
    g_signal_connect(fixed_, "size-allocate", G_CALLBACK(OnFixedAllocating), this);

    for (const auto& component : form.Components()) {
        GtkWidget* widget = MakeWidget(*component);
        const Bounds& at = component->DesignBounds();
        if (component->Parent() == &form_) {
            gtk_fixed_put(GTK_FIXED(fixed_), widget, at.left, at.top);
        } else {
            GtkWidget* owner = WidgetOf(component->Parent());
            if (!owner) throw std::logic_error("the design places \"" + component->Name() + "\" before its parent");
            gtk_container_add(GTK_CONTAINER(owner), widget);
        }
        if (component->Anchors() != Anchoring::FillParent) gtk_widget_set_size_request(widget, at.width, at.height);
        gtk_widget_set_name(widget, component->Name().c_str());
        placed_.push_back({component.get(), widget});
    }

    // The keyboard visits the controls in their tab order, not by position.
    std::vector<Placed> stops;
    std::copy_if(placed_.begin(), placed_.end(), std::back_inserter(stops),
                 [this](const Placed& p) { return p.control->TabOrder() >= 0 && p.control->Parent() == &form_; });
    std::stable_sort(stops.begin(), stops.end(), [](const Placed& a, const Placed& b) {
        return a.control->TabOrder() < b.control->TabOrder();
    });
    GList* chain = nullptr;
    for (const Placed& stop : stops) chain = g_list_append(chain, stop.widget);
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
    g_list_free(chain);

    if (icon) icon->SetOn(window_);
}

WindowIcon::WindowIcon(const IconImage& icon) {
    property_.reserve(2 + std::size_t(icon.width) * icon.height);
    property_.assign({icon.width, icon.height});
    for (int i = 0; i < icon.width * icon.height; ++i) {
        const unsigned char* p = icon.rgba + 4 * i;
        property_.push_back(long(p[3]) << 24 | long(p[0]) << 16 | long(p[1]) << 8 | long(p[2]));
    }
}

void WindowIcon::Write(GtkWidget* window) const {
    gdk_property_change(gtk_widget_get_window(window), gdk_atom_intern_static_string("_NET_WM_ICON"),
                        gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(property_.data()), static_cast<int>(property_.size()));
}

void WindowIcon::OnRealized(GtkWidget* window, gpointer self) {
    RunGuarded([window, self] { static_cast<const WindowIcon*>(self)->Write(window); });
}

void WindowIcon::SetOn(GtkWidget* window) const {
    // Realizing the window here, ahead of its children, would change the
    // order in which the toolkit makes and paints them: the property is
    // written when the toolkit realizes the window, before it maps.
    if (gtk_widget_get_realized(window)) {
        Write(window);
    } else {
        g_signal_connect(window, "realize", G_CALLBACK(OnRealized), const_cast<WindowIcon*>(this));
    }
}

GtkFormPeer::~GtkFormPeer() {
    gtk_widget_destroy(window_);  // then images_ go, each unhooking itself from its image
}

GtkWidget* GtkFormPeer::WidgetOf(const Control* control) const {
    auto found =
        std::find_if(placed_.begin(), placed_.end(), [control](const Placed& p) { return p.control == control; });
    return found == placed_.end() ? nullptr : found->widget;
}

GtkWidget* GtkFormPeer::MakeWidget(Control& control) {
    switch (control.Kind()) {
        case ComponentKind::GroupBox:
            return gtk_frame_new(control.Caption().c_str());
        case ComponentKind::Image: {
            auto& image = static_cast<Image&>(control);
            image.SetLabelFont(ToolkitFont(window_));
            images_.push_back(std::make_unique<ImageView>(image));
            GtkWidget* area = images_.back()->Widget();
            AtkObject* accessible = gtk_widget_get_accessible(area);
            atk_object_set_role(accessible, ATK_ROLE_IMAGE);
            atk_object_set_name(accessible, image.AccessibleName().c_str());
            if (!image.AccessibleDescription().empty()) {
                atk_object_set_description(accessible, image.AccessibleDescription().c_str());
            }
            return area;
        }
        case ComponentKind::Button: {
            // Captions are literal: no mnemonic, the underscore is a character.
            GtkWidget* button = gtk_button_new_with_label(control.Caption().c_str());
            g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), static_cast<Button*>(&control));
            // A window of its own, stacked above the image area's: where a
            // tall window's group box reaches the buttons, they stay on top.
            GtkWidget* holder = gtk_event_box_new();
            gtk_container_add(GTK_CONTAINER(holder), button);
            g_signal_connect_after(holder, "realize", G_CALLBACK(OnHolderRealized), nullptr);
            return holder;
        }
        case ComponentKind::Form:
            break;
    }
    throw std::logic_error("a form cannot hold another form");
}

// A group box too narrow for its caption drops the caption rather than
// handing its label a negative width.
void GtkFormPeer::FitCaption(GtkWidget* widget, int width) {
    if (!GTK_IS_FRAME(widget)) return;
    GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(widget));
    if (!label) return;
    GtkRequisition wanted;
    gtk_widget_get_child_requisition(label, &wanted);
    const int frame_sides =
        2 * gtk_widget_get_style(widget)->xthickness + 2 * gtk_container_get_border_width(GTK_CONTAINER(widget));
    const bool fits = width >= wanted.width + frame_sides + 6;  // the frame's own label padding
    if (fits != static_cast<bool>(gtk_widget_get_visible(label))) gtk_widget_set_visible(label, fits);
}

// GtkFixed gives each child its requested size, so a control anchored to all
// sides asks for the size that keeps its distances to the edges. The request
// changes only when the window's size does: a button's press and release
// (each of which relays the window out) then moves no X window.
void GtkFormPeer::Anchor(const GtkAllocation& area) {
    const Bounds& design = form_.DesignBounds();
    for (const Placed& p : placed_) {
        if (p.control->Parent() != &form_) continue;
        const Bounds& at = p.control->DesignBounds();
        Bounds now = at;
        if (p.control->Anchors() == Anchoring::AllSides) {
            now.width = std::max(1, area.width - (design.width - at.width));
            now.height = std::max(1, area.height - (design.height - at.height));
            FitCaption(p.widget, now.width);
            int width = 0, height = 0;
            gtk_widget_get_size_request(p.widget, &width, &height);
            if (width != now.width || height != now.height)
                gtk_widget_set_size_request(p.widget, now.width, now.height);
        }
        p.control->SetBounds(now);
    }
    form_.SetBounds({design.left, design.top, area.width, area.height});
}

gboolean GtkFormPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    RunGuarded([self] {
        Form& form = static_cast<GtkFormPeer*>(self)->form_;
        if (form.OnClose) form.OnClose();
    });
    return TRUE;  // the application decides when the window goes
}

void GtkFormPeer::OnFixedAllocating(GtkWidget*, GtkAllocation* area, gpointer self) {
    RunGuarded([self, area] { static_cast<GtkFormPeer*>(self)->Anchor(*area); });
}

void GtkFormPeer::OnClicked(GtkButton*, gpointer button) {
    RunGuarded([button] { static_cast<Button*>(button)->Click(); });
}

// Realised after the image area, so its X window is made above the area's.
void GtkFormPeer::OnHolderRealized(GtkWidget* holder, gpointer) {
    RunGuarded([holder] { gdk_window_ensure_native(gtk_widget_get_window(holder)); });
}

std::unique_ptr<FormPeer> MakeFormPeer(Form& form, const WindowIcon* icon) {
    return std::make_unique<GtkFormPeer>(form, icon);
}

}  // namespace ui
