#include "mainform.h"

#include <cmath>
#include <string>

#include "planecurve_icon.h"
#include "plot/frame.h"
#include "plot/implicit_tracer.h"
#include "raster/canvas.h"
#include "ui/application.h"

TJPEGExampleForm* JPEGExampleForm = nullptr;

namespace {

// The window's design. The group box keeps the full width and an 80-pixel
// strip for the buttons below it; the image fills the group box.
const ui::FormDesign kJPEGExampleFormDesign{
    "JPEGExampleForm",
    "Example for JPEG",
    &kPlanecurveIcon,
    {291, 117, 600, 600},
    // A table read down its columns: wider than the code around it.
    // clang-format off
    {
        // kind                      name             parent           left top  width height caption     tab  anchoring
        {ui::ComponentKind::GroupBox, "ImageGroupBox", nullptr,        {0, 0, 600, 520},   "...",      0, ui::Anchoring::AllSides},
        {ui::ComponentKind::Image,    "Image1",        "ImageGroupBox", {0, 0, 596, 500},  nullptr,    -1, ui::Anchoring::FillParent,
         "Plot area", "The plotted curve on its coordinate axes"},
        {ui::ComponentKind::Button,   "Button1",       nullptr,        {8, 536, 75, 26},   "Plot_Imp", 1, ui::Anchoring::TopLeft},
        {ui::ComponentKind::Button,   "save",          nullptr,        {8, 568, 69, 26},   "Save",     2, ui::Anchoring::TopLeft},
        {ui::ComponentKind::Button,   "Button2",       nullptr,        {88, 536, 74, 23},  "Plot_Exp", 3, ui::Anchoring::TopLeft},
        {ui::ComponentKind::Button,   "save1",         nullptr,        {88, 568, 69, 26},  "Exit",     4, ui::Anchoring::TopLeft},
    },
    // clang-format on
};

raster::Canvas& Surface() { return JPEGExampleForm->Image1->Surface(); }

plot::Frame CurrentFrame() { return {JPEGExampleForm->Image1->Width(), JPEGExampleForm->Image1->Height()}; }

// Both commands start here. The fill starts at (1, 1): row 0 and column 0
// keep what they held.
void ClearImage() {
    const plot::Frame frame = CurrentFrame();
    raster::Canvas& canvas = Surface();
    canvas.SetBrushColor(raster::kWhite);
    canvas.FillRect(1, 1, frame.width, frame.height);
}

}  // namespace

TJPEGExampleForm::TJPEGExampleForm()
    : ui::Form(kJPEGExampleFormDesign),
      Button1(Find<ui::Button>("Button1")),
      Button2(Find<ui::Button>("Button2")),
      save(Find<ui::Button>("save")),
      ImageGroupBox(Find<ui::GroupBox>("ImageGroupBox")),
      Image1(Find<ui::Image>("Image1")),
      save1(Find<ui::Button>("save1")) {
    Button1->OnClick = [this](ui::Object* sender) { Button1Click(sender); };
    Button2->OnClick = [this](ui::Object* sender) { Button2Click(sender); };
    save->OnClick = [this](ui::Object* sender) { saveClick(sender); };
    save1->OnClick = [this](ui::Object* sender) { saveClick(sender); };
}

void TJPEGExampleForm::Button1Click(ui::Object*) {
    ClearImage();
    Surface().SetPenColor(raster::kBlack);
    PLOTAEIXOS();
    Surface().SetPenColor(raster::kBlue);
    PLOTCRUVEIMP();
    Image1->Invalidate();
}

void TJPEGExampleForm::Button2Click(ui::Object*) {
    ClearImage();
    PLOTAEIXOS();  // in whatever pen the previous command left
    PLOTCRUVEEXP();
    Image1->Invalidate();
}

void TJPEGExampleForm::saveClick(ui::Object*) { ui::Application::Instance().Terminate(); }

int XTOINTEGER(double x) { return CurrentFrame().XToPixel(x); }

int YTOINTEGER(double y) { return CurrentFrame().YToPixel(y); }

void PLOTAEIXOS() {
    const plot::Frame frame = CurrentFrame();
    const int W = frame.width;
    const int H = frame.height;
    const int cx = frame.CentreX();
    const int cy = frame.CentreY();
    const int XSTEP = frame.XStep();
    const int YSTEP = frame.YStep();
    raster::Canvas& canvas = Surface();

    canvas.Line(cx, 0, cx, H);
    canvas.Line(0, cy, W, cy);
    canvas.TextOut(cx + 3, cy + 3, "0");
    for (int i = 1; i <= 4; ++i) {
        const int dy = i * YSTEP;
        const int dx = i * XSTEP;
        const std::string positive = std::to_string(i);
        const std::string negative = "-" + positive;
        canvas.Line(cx - 5, cy - dy, cx + 5, cy - dy);
        canvas.TextOut(cx + 4, cy - dy + 1, positive);
        canvas.Line(cx - 5, cy + dy, cx + 5, cy + dy);
        canvas.TextOut(cx + 4, cy + dy + 1, negative);
        canvas.Line(cx - dx, cy - 5, cx - dx, cy + 5);
        canvas.TextOut(cx - dx + 4, cy + 1, negative);
        canvas.Line(cx + dx, cy - 5, cx + dx, cy + 5);
        canvas.TextOut(cx + dx + 4, cy + 1, positive);
    }
}

void PLOTCRUVEEXP() {
    const double PI = 3.14159;
    double T = 0.0;
    const double STEP = 0.1;
    const double R = 2.0;
    raster::Canvas& canvas = Surface();
    canvas.SetPenColor(raster::kRed);
    // The trigonometry runs in extended precision; each product is stored as
    // a double before it is mapped, and T advances by double additions.
    const long double r = R;
    while (2 * PI > T) {
        const double X = static_cast<double>(r * std::cos(static_cast<long double>(T)));
        const double Y = static_cast<double>(r * std::sin(static_cast<long double>(T)));
        const double next = T + STEP;
        const double XNEXT = static_cast<double>(r * std::cos(static_cast<long double>(next)));
        const double YNEXT = static_cast<double>(r * std::sin(static_cast<long double>(next)));
        canvas.Line(XTOINTEGER(X), YTOINTEGER(Y), XTOINTEGER(XNEXT), YTOINTEGER(YNEXT));
        T = T + STEP;
    }
}

void PLOTCRUVEIMP() {
    // F over doubles for the samples and over intervals for the proof of
    // where the circle is not; through a lambda, so that the tracer compiles
    // F into its sampling loop.
    const auto f = [](auto x, auto y) { return F<decltype(x)>(x, y); };
    plot::TraceImplicitCurve(plot::WithIntervals(f), CurrentFrame(), Surface());
}
