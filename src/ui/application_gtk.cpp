// The application's toolkit side: opening the display, the event loop and
// the error box.

#include "ui/application_gtk.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "ui/form_gtk.h"

namespace ui {

namespace {

class GtkApplicationPeer final : public ApplicationPeer {
public:
    bool Open(int* argc, char*** argv, std::string* error) override {
        if (gtk_init_check(argc, argv)) return true;
        const char* display = gdk_get_display_arg_name();
        if (!display) display = std::getenv("DISPLAY");
        if (error) {
            *error = display && *display ? std::string("cannot open display \"") + display + "\""
                                         : std::string("cannot open display: no display is set (DISPLAY is empty)");
        }
        return false;
    }

    std::unique_ptr<FormPeer> MakeFormPeer(Form& form) override {
        if (!icon_) icon_ = form.Icon();  // the main form's icon is the program's
        return ui::MakeFormPeer(form);
    }

    void RunLoop() override { gtk_main(); }
    void EndLoop() override { gtk_main_quit(); }

    bool ErrorBoxEnds(const std::string& message) override {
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
        if (icon_) SetWindowIcon(box, *icon_);
        enum { kGoOn = 1, kEnd = 2 };
        gtk_dialog_add_buttons(GTK_DIALOG(box), "_End Program", kEnd, "_Continue", kGoOn, nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(box), kGoOn);
        const int answer = gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        return answer == kEnd;
    }

private:
    const IconImage* icon_ = nullptr;
};

}  // namespace

std::unique_ptr<ApplicationPeer> MakeApplicationPeer() { return std::make_unique<GtkApplicationPeer>(); }

}  // namespace ui
