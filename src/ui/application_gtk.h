#pragma once

// The toolkit side of the application object: GTK+ 2's display, event loop
// and error box.

#include <memory>

#include "ui/application.h"

namespace ui {

std::unique_ptr<ApplicationPeer> MakeApplicationPeer();

}  // namespace ui
