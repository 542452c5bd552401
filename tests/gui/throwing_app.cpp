// A test-only program on the same component layer: one button whose handler
// throws, one that runs out of memory, one that paints, so a test can see the error box and what follows.

#include <new>
#include <stdexcept>

#include "planecurve_icon.h"
#include "ui/application.h"
#include "ui/application_gtk.h"

namespace {

const ui::FormDesign kDesign{
    "ThrowingForm",
    "Throwing form",
    &kPlanecurveIcon,  // the program's, so that its error box shows it
    {100, 100, 300, 200},
    {
        {ui::ComponentKind::GroupBox, "Box", nullptr, {0, 0, 300, 120}, "picture", 0, ui::Anchoring::AllSides},
        {ui::ComponentKind::Image, "Picture", "Box", {0, 0, 296, 100}, nullptr, -1, ui::Anchoring::FillParent},
        {ui::ComponentKind::Button, "Thrower", nullptr, {10, 150, 80, 30}, "Throw", 1, ui::Anchoring::TopLeft},
        {ui::ComponentKind::Button, "Painter", nullptr, {110, 150, 80, 30}, "Paint", 2, ui::Anchoring::TopLeft},
        {ui::ComponentKind::Button, "Exhauster", nullptr, {210, 150, 80, 30}, "Exhaust", 3, ui::Anchoring::TopLeft},
    },
};

class ThrowingForm : public ui::Form {
public:
    ThrowingForm() : ui::Form(kDesign) {
        Find<ui::Button>("Thrower")->OnClick = [](ui::Object*) {
            throw std::runtime_error("the handler failed on purpose");
        };
        Find<ui::Button>("Exhauster")->OnClick = [](ui::Object*) { throw std::bad_alloc(); };
        Find<ui::Button>("Painter")->OnClick = [this](ui::Object*) {
            raster::Canvas& canvas = Find<ui::Image>("Picture")->Surface();
            canvas.SetBrushColor(raster::kRed);
            canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
            Find<ui::Image>("Picture")->Invalidate();
        };
    }
};

}  // namespace

int main(int argc, char** argv) {
    ThrowingForm* form = nullptr;
    return ui::RunProgram("throwing_app", argc, argv, form);
}
