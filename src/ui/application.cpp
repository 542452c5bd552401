#include "ui/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace ui {

namespace {
Application* g_instance = nullptr;
}

Application::Application() {
    if (g_instance) throw std::logic_error("only one application object may exist");
    g_instance = this;
}

Application::~Application() {
    forms_.clear();  // forms (and their windows) go before the toolkit's loop state
    g_instance = nullptr;
}

Application& Application::Instance() {
    if (!g_instance) throw std::logic_error("no application object");
    return *g_instance;
}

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

void Application::Adopt(std::unique_ptr<Form> form) {
    if (forms_.empty()) form->OnClose = [this] { Terminate(); };
    forms_.push_back(std::move(form));
}

int Application::Run() {
    if (!initialized_) throw std::logic_error("the application was not initialised");
    if (forms_.empty()) return exit_status_;
    if (!terminated_) {
        forms_.front()->Show();
        running_ = true;
        gtk_main();
        running_ = false;
    }
    return exit_status_;
}

void Application::Quit(int status) {
    if (terminated_) return;
    terminated_ = true;
    exit_status_ = status;
    if (running_) gtk_main_quit();
}

void Application::Terminate() { Quit(0); }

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

std::string DescribeException(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error)) {
        return "Out of memory: there was not enough memory to finish the command, so it stopped part of the "
               "way. The picture may be incomplete.";
    }
    return error.what();
}

void ReportEscapedException(const std::string& message) noexcept {
    try {
        if (g_instance) {
            g_instance->ShowException(message);
        } else {
            std::fprintf(stderr, "error: %s\n", message.c_str());
        }
    } catch (...) {
        // Nothing may leave an event handler; the error box itself failed.
        std::fprintf(stderr, "error: %s\n", message.c_str());
    }
}

}  // namespace ui
