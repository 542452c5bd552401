#pragma once

// The toolkit side of the application object: GTK+ 2's display, event loop
// and error box.

#include <cstdio>
#include <memory>
#include <string>

#include "ui/application.h"

namespace ui {

std::unique_ptr<ApplicationPeer> MakeApplicationPeer();

// A program's whole life with its main form of class T: the display opened
// (where it cannot be, one line on stderr after `program` and status 1),
// the form created into `main_form`, the event loop run. Its exit status.
template <typename T>
int RunProgram(const char* program, int argc, char** argv, T*& main_form) {
    Application application(MakeApplicationPeer());
    std::string error;
    if (!application.Initialize(&argc, &argv, &error)) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return 1;
    }
    application.CreateForm(main_form);
    return application.Run();
}

}  // namespace ui
