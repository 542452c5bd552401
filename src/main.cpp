/*
 * Hands control to ui::RunProgram and exits with its result.
 */
#include "mainform.h"
#include "ui/application_gtk.h"

// JPEGExampleForm is still null at this call.
int main(int argc, char** argv) { return ui::RunProgram("planecurve", argc, argv, JPEGExampleForm); }
