#pragma once

// The toolkit side of a form: its window, holding a widget per component.

#include <gtk/gtk.h>

#include <memory>

#include "ui/components.h"

namespace ui {

std::unique_ptr<FormPeer> MakeFormPeer(Form& form);

// Gives a top-level window `icon` before it maps, as the window manager
// reads it (_NET_WM_ICON): only the property, none of the toolkit's icon
// pixmaps or theme look-ups, which cost a noticeable part of the start-up.
void SetWindowIcon(GtkWidget* window, const IconImage& icon);

}  // namespace ui
