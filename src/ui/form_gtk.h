#pragma once

// The toolkit side of a form: its window, holding a widget per component.

#include <memory>

#include "ui/components.h"

namespace ui {

std::unique_ptr<FormPeer> MakeFormPeer(Form& form);

}  // namespace ui
