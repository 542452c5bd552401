// The toolkit side of a form: a top-level window holding a fixed-position
// container, with one widget per component of the design.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>

#include "raster/gobject_ptr.h"
#include "ui/application.h"
#include "ui/components.h"

namespace ui {

class FormPeer {
public:
    explicit FormPeer(Form& form);
    ~FormPeer();
    FormPeer(const FormPeer&) = delete;
    FormPeer& operator=(const FormPeer&) = delete;

    void Show() { gtk_widget_show_all(window_); }

private:
    struct Placed {
        Control* control;
        GtkWidget* widget;
    };

    GtkWidget* MakeWidget(Control& control);
    void PlaceChildren(const GtkAllocation& area);
    static void FitCaption(GtkWidget* frame, int width);

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void OnFixedAllocated(GtkWidget*, GtkAllocation* area, gpointer self);
    static void OnClicked(GtkButton*, gpointer button);
    static void OnImageRealized(GtkWidget* widget, gpointer);
    static void OnImageAllocated(GtkWidget*, GtkAllocation* area, gpointer image);
    static gboolean OnImageExpose(GtkWidget* widget, GdkEventExpose* event, gpointer image);

    Form& form_;
    GtkWidget* window_;  // a toplevel: ours to destroy
    GtkWidget* fixed_;
    std::vector<Placed> placed_;
};

FormPeer::FormPeer(Form& form) : form_(form) {
    const Bounds& bounds = form.DesignBounds();
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), form.Caption().c_str());
    // The default icon, so that the error box and task bars show it too.
    if (!form.IconName().empty()) gtk_window_set_default_icon_name(form.IconName().c_str());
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
    g_signal_connect_after(fixed_, "size-allocate", G_CALLBACK(OnFixedAllocated), this);

    for (const auto& component : form.Components()) {
        GtkWidget* widget = MakeWidget(*component);
        const Bounds& at = component->DesignBounds();
        Control* parent = component->Parent();
        if (parent == &form_) {
            gtk_fixed_put(GTK_FIXED(fixed_), widget, at.left, at.top);
        } else {
            auto owner = std::find_if(placed_.begin(), placed_.end(),
                                      [parent](const Placed& p) { return p.control == parent; });
            gtk_container_add(GTK_CONTAINER(owner->widget), widget);
        }
        if (component->Anchors() == Anchoring::TopLeft) gtk_widget_set_size_request(widget, at.width, at.height);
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
}

FormPeer::~FormPeer() {
    for (const Placed& p : placed_) {
        if (auto* image = dynamic_cast<Image*>(p.control)) image->SetRepaintRequest(nullptr);
    }
    gtk_widget_destroy(window_);
}

GtkWidget* FormPeer::MakeWidget(Control& control) {
    switch (control.Kind()) {
        case ComponentKind::GroupBox:
            return gtk_frame_new(control.Caption().c_str());
        case ComponentKind::Image: {
            GtkWidget* area = gtk_drawing_area_new();
            auto* image = static_cast<Image*>(&control);
            // The picture gets an X window of its own, so the server clips
            // and exposes it apart from the rest of the form.
            g_signal_connect_after(area, "realize", G_CALLBACK(OnImageRealized), nullptr);
            g_signal_connect(area, "size-allocate", G_CALLBACK(OnImageAllocated), image);
            g_signal_connect(area, "expose-event", G_CALLBACK(OnImageExpose), image);
            image->SetRepaintRequest([area] { gtk_widget_queue_draw(area); });
            AtkObject* accessible = gtk_widget_get_accessible(area);
            atk_object_set_role(accessible, ATK_ROLE_IMAGE);
            // An image has no visible caption: its design caption names it.
            atk_object_set_name(accessible, (control.Caption().empty() ? control.Name() : control.Caption()).c_str());
            atk_object_set_description(accessible, "The plotted curve on its coordinate axes");
            return area;
        }
        case ComponentKind::Button: {
            // Captions are literal: no mnemonic, the underscore is a character.
            GtkWidget* button = gtk_button_new_with_label(control.Caption().c_str());
            g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), static_cast<Button*>(&control));
            return button;
        }
        case ComponentKind::Form:
            break;
    }
    return gtk_label_new(nullptr);
}

// A group box too narrow for its caption drops the caption rather than
// handing its label a negative width.
void FormPeer::FitCaption(GtkWidget* widget, int width) {
    if (!GTK_IS_FRAME(widget)) return;
    GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(widget));
    if (!label) return;
    GtkRequisition wanted;
    gtk_widget_get_child_requisition(label, &wanted);
    const int frame_sides = 2 * gtk_widget_get_style(widget)->xthickness + 2 * gtk_container_get_border_width(GTK_CONTAINER(widget));
    const bool fits = width >= wanted.width + frame_sides + 6;  // the frame's own label padding
    if (fits != static_cast<bool>(gtk_widget_get_visible(label))) gtk_widget_set_visible(label, fits);
}

// GtkFixed gives each child its requested size; controls anchored to all
// sides are then given the size that keeps their distances to the edges.
void FormPeer::PlaceChildren(const GtkAllocation& area) {
    const Bounds& design = form_.DesignBounds();
    for (const Placed& p : placed_) {
        if (p.control->Parent() != &form_) continue;
        const Bounds& at = p.control->DesignBounds();
        GtkAllocation child{area.x + at.left, area.y + at.top, at.width, at.height};
        if (p.control->Anchors() == Anchoring::AllSides) {
            child.width = std::max(1, area.width - (design.width - at.width));
            child.height = std::max(1, area.height - (design.height - at.height));
            FitCaption(p.widget, child.width);
            gtk_widget_size_allocate(p.widget, &child);
        }
        p.control->SetBounds({at.left, at.top, child.width, child.height});
    }
    form_.SetBounds({design.left, design.top, area.width, area.height});
}

gboolean FormPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    RunGuarded([self] {
        Form& form = static_cast<FormPeer*>(self)->form_;
        if (form.OnClose) form.OnClose();
    });
    return TRUE;  // the application decides when the window goes
}

void FormPeer::OnFixedAllocated(GtkWidget*, GtkAllocation* area, gpointer self) {
    RunGuarded([self, area] { static_cast<FormPeer*>(self)->PlaceChildren(*area); });
}

void FormPeer::OnClicked(GtkButton*, gpointer button) {
    RunGuarded([button] { static_cast<Button*>(button)->Click(); });
}

void FormPeer::OnImageRealized(GtkWidget* widget, gpointer) {
    gdk_window_ensure_native(gtk_widget_get_window(widget));
}

void FormPeer::OnImageAllocated(GtkWidget* widget, GtkAllocation* area, gpointer image) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    GtkAllocation outer{};
    if (parent) gtk_widget_get_allocation(parent, &outer);
    static_cast<Image*>(image)->SetBounds({area->x - outer.x, area->y - outer.y, area->width, area->height});
}

gboolean FormPeer::OnImageExpose(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
    RunGuarded([widget, event, data] {
        const raster::Canvas* picture = static_cast<Image*>(data)->Picture();
        if (!picture || picture->Width() == 0 || picture->Height() == 0) return;
        GtkAllocation area;
        gtk_widget_get_allocation(widget, &area);
        const ShownSize shown = ProportionalSize(picture->Width(), picture->Height(), area.width, area.height);

        raster::CairoPtr cr(gdk_cairo_create(gtk_widget_get_window(widget)));
        gdk_cairo_region(cr.get(), event->region);
        cairo_clip(cr.get());
        cairo_rectangle(cr.get(), 0, 0, shown.width, shown.height);
        cairo_clip(cr.get());
        // cairo only reads the buffer here, whatever its signature says.
        raster::CairoSurfacePtr source(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture->Pixels())), CAIRO_FORMAT_RGB24,
            picture->Width(), picture->Height(), picture->Width() * 4));
        const bool shrunk = shown.width != picture->Width() || shown.height != picture->Height();
        if (shrunk) {
            cairo_scale(cr.get(), static_cast<double>(shown.width) / picture->Width(),
                        static_cast<double>(shown.height) / picture->Height());
        }
        cairo_set_source_surface(cr.get(), source.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr.get()), shrunk ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr.get());
    });
    return TRUE;
}

void FormPeerDelete::operator()(FormPeer* peer) const { delete peer; }

Form::~Form() { peer_.reset(); }

void Form::Show() {
    if (!peer_) peer_.reset(new FormPeer(*this));
    peer_->Show();
}

}  // namespace ui
