#pragma once

// The main window: an image area over four buttons, and the routines that
// plot on it.

#include <type_traits>

#include "ui/components.h"

class TJPEGExampleForm : public ui::Form {
public:
    TJPEGExampleForm();

    ui::Button* Button1;  // "Plot_Imp"
    ui::Button* Button2;  // "Plot_Exp"
    ui::Button* save;     // "Save"
    ui::GroupBox* ImageGroupBox;
    ui::Image* Image1;
    ui::Button* save1;  // "Exit"

    // "Plot_Imp": a clean frame with black axes, then the implicit curve in blue.
    void Button1Click(ui::Object* Sender);
    // "Plot_Exp": a clean frame, axes in the pen left by the last command, the red circle.
    void Button2Click(ui::Object* Sender);
    // "Save" and "Exit": both end the program; nothing is saved.
    void saveClick(ui::Object* Sender);
};

// The one main window; the plot routines draw on its Image1.
extern TJPEGExampleForm* JPEGExampleForm;

// World to pixel on Image1 at its current size.
int XTOINTEGER(double x);
int YTOINTEGER(double y);

// Axes through the centre, ticks at +-1..4 units, and their labels.
void PLOTAEIXOS();
// The circle of radius 2 from its parametric form, in red.
void PLOTCRUVEEXP();
// The zero set of F, in the pen colour it is given.
void PLOTCRUVEIMP();
// x^2 + y^2 - 4: the circle of radius 2 as an implicit function, in
// doubles unless a number type is named (the tracer names its Interval).
template <typename Number = double>
Number F(std::type_identity_t<Number> x, std::type_identity_t<Number> y) {
    return x * x + y * y - 4;
}
