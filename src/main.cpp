#include <malloc.h>

#include <cstdio>
#include <string>

#include "mainform.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    // Picture-sized buffers (each expose uploads the whole image area) are
    // mapped and unmapped by the allocator. Its default raises this
    // threshold after the first such free and then carves them out of the
    // heap, where fragmentation lets the peak RSS creep over long sessions.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ui::Application application;
    std::string error;
    if (!application.Initialize(&argc, &argv, &error)) {
        std::fprintf(stderr, "planecurve: %s\n", error.c_str());
        return 1;
    }
    application.CreateForm(JPEGExampleForm);
    return application.Run();
}
