// The bare program built as C++: it loads the C++ run-time libraries at
// start, as every C++ program does, so its start-up is the floor for ours.

#define BARE_GTK_AS_CXX
#include "bare_gtk.c"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    static const std::vector<std::string> arguments(argv, argv + argc);  // the C++ runtime, as a C++ program uses it
    return Run(static_cast<int>(arguments.size()), argv);
}
