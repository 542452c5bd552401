#pragma once

// The program's window icon, built into it so that no icon theme is looked
// up at start-up (a quarter of the start-up time on a desktop with a full
// theme). Its pixels are generated at build time from
// packaging/planecurve-48.png.

#include "ui/components.h"

extern const ui::IconImage kPlanecurveIcon;
