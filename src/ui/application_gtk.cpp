// The application's toolkit side: opening the display, the event loop and
// the error box.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "ui/application.h"
#include "ui/form_gtk.h"

namespace ui {

bool Application::Initialize(int* argc, char*** argv, std::string* error) {
    if (!gtk_init_check(argc, argv)) {
        const char* display = gdk_get_display_arg_name();
        if (!display) display = std::getenv("DISPLAY");
        if (error) {
            *error = display && *display ? std::string("cannot open display \"") + display + "\""
                                         : std::string("cannot open display: no display is set (DISPLAY is empty)");
        }
        return false;
    }
    initialized_ = true;
    return true;
}

int Application::Run() {
    if (!initialized_) throw std::logic_error("the application was not initialised");
    if (forms_.empty()) return exit_status_;
    if (!terminated_) {
        Form& main_form = *forms_.front();
        if (!main_form.Shown()) main_form.SetPeer(MakeFormPeer(main_form));
        main_form.Show();
        running_ = true;
        end_loop_ = gtk_main_quit;
        gtk_main();
        running_ = false;
    }
    return exit_status_;
}

void Application::ShowException(const std::string& message) {
    if (!initialized_) {
        std::fprintf(stderr, "error: %s\n", message.c_str());
        Quit(kEndedAfterErrorStatus);
        return;
    }
    GtkWindow* parent = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (gtk_window_is_active(GTK_WINDOW(item->data)) || !parent) parent = GTK_WINDOW(item->data);
    }
    g_list_free(toplevels);

    // A dialog is a toplevel: it is destroyed explicitly, not unreferenced.
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE,
                                            "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), "Error");
    enum { kGoOn = 1, kEnd = 2 };
    gtk_dialog_add_buttons(GTK_DIALOG(box), "_End Program", kEnd, "_Continue", kGoOn, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(box), kGoOn);
    const int answer = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    if (answer == kEnd) Quit(kEndedAfterErrorStatus);
}

void ReportEscapedException(const std::string& message) noexcept {
    try {
        if (Application* application = Application::Current()) {
            application->ShowException(message);
        } else {
            std::fprintf(stderr, "error: %s\n", message.c_str());
        }
    } catch (...) {
        // Nothing may leave an event handler; the error box itself failed.
        std::fprintf(stderr, "error: %s\n", message.c_str());
    }
}

}  // namespace ui
