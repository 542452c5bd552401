// The floor for start-up and click-to-screen: a bare GTK+ 2 program that
// builds the same widgets at the same places (a framed drawing area and four
// buttons) and nothing else; a click on a button only flips the drawing
// area between two colours, the least a click can show.

#include <gtk/gtk.h>

namespace {

bool g_dark = false;

gboolean OnExpose(GtkWidget* area, GdkEventExpose*, gpointer) {
    GtkStyle* style = gtk_widget_get_style(area);
    gdk_draw_rectangle(gtk_widget_get_window(area), g_dark ? style->black_gc : style->white_gc, TRUE, 0, 0, -1, -1);
    return TRUE;
}

void OnRealize(GtkWidget* area, gpointer) { gdk_window_ensure_native(gtk_widget_get_window(area)); }

void OnClicked(GtkButton*, gpointer area) {
    g_dark = !g_dark;
    gtk_widget_queue_draw(GTK_WIDGET(area));
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return 1;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 600);
    gtk_window_move(GTK_WINDOW(window), 291, 117);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), nullptr);
    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    GtkWidget* frame = gtk_frame_new("...");
    gtk_widget_set_size_request(frame, 600, 520);
    gtk_fixed_put(GTK_FIXED(fixed), frame, 0, 0);
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "expose-event", G_CALLBACK(OnExpose), nullptr);
    // Like the program: the image area is an X window of its own.
    g_signal_connect_after(area, "realize", G_CALLBACK(OnRealize), nullptr);
    gtk_container_add(GTK_CONTAINER(frame), area);
    const struct {
        const char* caption;
        int x, y, w, h;
    } buttons[] = {{"Plot_Imp", 8, 536, 75, 26}, {"Save", 8, 568, 69, 26}, {"Plot_Exp", 88, 536, 74, 23},
                   {"Exit", 88, 568, 69, 26}};
    for (const auto& b : buttons) {
        GtkWidget* button = gtk_button_new_with_label(b.caption);
        gtk_widget_set_size_request(button, b.w, b.h);
        gtk_fixed_put(GTK_FIXED(fixed), button, b.x, b.y);
        g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), area);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
