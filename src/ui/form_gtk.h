#pragma once

// The toolkit side of a form: its window, holding a widget per component.

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "ui/components.h"

namespace ui {

// The program's window icon as _NET_WM_ICON holds it: width, height, then
// each pixel as 0xAARRGGBB, 32-bit items as longs. Made once, where the
// application takes its icon: the error box sets it too, and must not need
// memory when memory has run out.
class WindowIcon {
public:
    explicit WindowIcon(const IconImage& icon);
    // Gives a top-level window the icon before it maps, as the window
    // manager reads it: only the property, none of the toolkit's icon
    // pixmaps or theme look-ups, which cost a noticeable part of the start-up.
    void SetOn(GtkWidget* window) const;

private:
    void Write(GtkWidget* window) const;
    static void OnRealized(GtkWidget* window, gpointer self);
    std::vector<long> property_;
};

// `icon`: the program's, for the form's window (nullptr: none).
std::unique_ptr<FormPeer> MakeFormPeer(Form& form, const WindowIcon* icon);

}  // namespace ui
