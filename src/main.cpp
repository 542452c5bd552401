#include <cstdio>
#include <string>

#include "mainform.h"
#include "ui/application.h"
#include "ui/application_gtk.h"

int main(int argc, char** argv) {
    ui::Application application(ui::MakeApplicationPeer());
    std::string error;
    if (!application.Initialize(&argc, &argv, &error)) {
        std::fprintf(stderr, "planecurve: %s\n", error.c_str());
        return 1;
    }
    application.CreateForm(JPEGExampleForm);
    return application.Run();
}
