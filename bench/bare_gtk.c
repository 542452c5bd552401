/* The floor for start-up and click-to-screen: a bare GTK+ 2 program with the
 * same window and widgets at the same places (a framed drawing area that
 * follows the window, four buttons above it in windows of their own) and
 * nothing else: no icon, which costs the program what it costs.
 * A click on a button shows the other of two pictures that wait in the X
 * server at the area's size: a copy from a server-side pixmap, the least a
 * click can show. Built as C, and as C++ by bare_gtk.cpp. */

#include <gtk/gtk.h>

static GtkWidget* g_area;
static GdkPixmap* g_pictures[2];
static int g_shown;

static void MakePictures(int width, int height) {
    for (int i = 0; i < 2; ++i) {
        if (g_pictures[i]) g_object_unref(g_pictures[i]);
        g_pictures[i] = gdk_pixmap_new(gtk_widget_get_window(g_area), width, height, -1);
        GtkStyle* style = gtk_widget_get_style(g_area);
        gdk_draw_rectangle(g_pictures[i], i ? style->black_gc : style->white_gc, TRUE, 0, 0, width, height);
    }
}

static gboolean OnExpose(GtkWidget* area, GdkEventExpose* event, gpointer unused) {
    GtkAllocation size;
    (void)unused;
    gtk_widget_get_allocation(area, &size);
    if (!g_pictures[0]) MakePictures(size.width, size.height);
    gdk_draw_drawable(gtk_widget_get_window(area), gtk_widget_get_style(area)->black_gc, g_pictures[g_shown],
                      event->area.x, event->area.y, event->area.x, event->area.y, event->area.width,
                      event->area.height);
    return TRUE;
}

static void OnAreaAllocated(GtkWidget* area, GtkAllocation* size, gpointer unused) {
    (void)unused;
    if (gtk_widget_get_realized(area)) MakePictures(size->width, size->height);
}

static void OnRealize(GtkWidget* widget, gpointer unused) {
    (void)unused;
    gdk_window_ensure_native(gtk_widget_get_window(widget));
}

static void OnClicked(GtkButton* button, gpointer unused) {
    (void)button, (void)unused;
    g_shown = !g_shown;
    gdk_window_invalidate_rect(gtk_widget_get_window(g_area), NULL, FALSE);
}

/* The frame keeps the full width and an 80-pixel strip below it. */
static void OnFixedAllocating(GtkWidget* fixed, GtkAllocation* size, gpointer frame) {
    (void)fixed;
    gtk_widget_set_size_request(GTK_WIDGET(frame), size->width, size->height > 80 ? size->height - 80 : 1);
}

static int Run(int argc, char** argv) {
    static const struct {
        const char* caption;
        int x, y, w, h;
    } buttons[] = {{"Plot_Imp", 8, 536, 75, 26}, {"Save", 8, 568, 69, 26}, {"Plot_Exp", 88, 536, 74, 23},
                   {"Exit", 88, 568, 69, 26}};
    GtkWidget *window, *fixed, *frame;
    GdkGeometry geometry;
    unsigned i;
    if (!gtk_init_check(&argc, &argv)) return 1;
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 600);
    gtk_window_move(GTK_WINDOW(window), 291, 117);
    geometry.min_width = geometry.min_height = 1;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), NULL, &geometry, GDK_HINT_MIN_SIZE);
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_main_quit), NULL);
    fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    frame = gtk_frame_new("...");
    gtk_widget_set_size_request(frame, 600, 520);
    gtk_fixed_put(GTK_FIXED(fixed), frame, 0, 0);
    g_signal_connect(fixed, "size-allocate", G_CALLBACK(OnFixedAllocating), frame);
    g_area = gtk_drawing_area_new();
    gtk_widget_set_double_buffered(g_area, FALSE);
    g_signal_connect(g_area, "expose-event", G_CALLBACK(OnExpose), NULL);
    g_signal_connect(g_area, "size-allocate", G_CALLBACK(OnAreaAllocated), NULL);
    g_signal_connect_after(g_area, "realize", G_CALLBACK(OnRealize), NULL);
    gtk_container_add(GTK_CONTAINER(frame), g_area);
    for (i = 0; i < sizeof buttons / sizeof buttons[0]; ++i) {
        GtkWidget* holder = gtk_event_box_new();
        GtkWidget* button = gtk_button_new_with_label(buttons[i].caption);
        gtk_container_add(GTK_CONTAINER(holder), button);
        gtk_widget_set_size_request(holder, buttons[i].w, buttons[i].h);
        g_signal_connect_after(holder, "realize", G_CALLBACK(OnRealize), NULL);
        gtk_fixed_put(GTK_FIXED(fixed), holder, buttons[i].x, buttons[i].y);
        g_signal_connect(button, "clicked", G_CALLBACK(OnClicked), NULL);
    }
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

#ifndef BARE_GTK_AS_CXX
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
