// The application's toolkit side: opening the display, the event loop and
// the error box.

#include "ui/application_gtk.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "ui/form_gtk.h"

namespace ui {

namespace {

// The toolkit ends the program on any X error outside an error trap, with
// eight lines calling it a bug in the program. Where the server refuses a
// request (most likely for want of memory), one line says what happened
// instead, and the program ends with status 1 as the toolkit's would. The
// toolkit installs its own handler for the span of each of its traps, so
// this one sees only the errors that no trap expects.
int OnXError(Display* display, XErrorEvent* error) {
    char text[120] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: the X server refused a request: %s\n", g_get_prgname(), text);
    std::exit(1);
}

// The connection is gone (the server ended, or the link to it): nothing
// more can be shown, and the toolkit's text would name an errno left by
// whatever ran last. One line of the program's own, naming the display,
// and status 1; no exit handlers, which might talk to the dead display.
int OnXConnectionLost(Display* display) {
    std::fprintf(stderr, "%s: lost the connection to the X server on display %s\n", g_get_prgname(),
                 DisplayString(display));
    std::_Exit(1);
}

class GtkApplicationPeer final : public ApplicationPeer {
public:
    bool Open(int* argc, char*** argv, std::string* error) override {
        if (gtk_init_check(argc, argv)) {
            XSetErrorHandler(OnXError);
            XSetIOErrorHandler(OnXConnectionLost);
            return true;
        }
        const char* display = gdk_get_display_arg_name();
        if (!display) display = std::getenv("DISPLAY");
        if (error) {
            *error = display && *display ? std::string("cannot open display \"") + display + "\""
                                         : std::string("cannot open display: no display is set (DISPLAY is empty)");
        }
        return false;
    }

    std::unique_ptr<FormPeer> MakeFormPeer(Form& form) override {
        // The main form's icon is the program's, for every window.
        if (!icon_ && form.Icon()) icon_.emplace(*form.Icon());
        return ui::MakeFormPeer(form, icon_ ? &*icon_ : nullptr);
    }

    void RunLoop() override { gtk_main(); }
    void EndLoop() override { gtk_main_quit(); }

    bool UserEndsFromErrorBox(const std::string& message) override {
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
        if (icon_) icon_->SetOn(box);
        gtk_dialog_add_buttons(GTK_DIALOG(box), "_End Program", kEnd, "_Continue", kGoOn, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(box), kGoOn);
        box_ = GTK_DIALOG(box);
        const int answer = gtk_dialog_run(box_);
        box_ = nullptr;
        gtk_widget_destroy(box);
        return answer == kEnd;
    }

    void CloseErrorBox() override {
        if (box_) gtk_dialog_response(box_, kEnd);
    }

    // Below the toolkit's repaints, which run at a higher priority.
    void ScheduleReport() override { g_idle_add(OnReportDue, nullptr); }

private:
    enum { kGoOn = 1, kEnd = 2 };

    static gboolean OnReportDue(gpointer) {
        if (Application* application = Application::Current()) application->ShowPendingReport();
        return G_SOURCE_REMOVE;
    }

    std::optional<WindowIcon> icon_;
    GtkDialog* box_ = nullptr;  // the error box while it is shown
};

}  // namespace

std::unique_ptr<ApplicationPeer> MakeApplicationPeer() { return std::make_unique<GtkApplicationPeer>(); }

}  // namespace ui
