/*
 * Turns GTK's drag signals on the web view into "drag-drop" events for the page. The first motion
 * of a file drag asks for its URI list; the page gets "enter" when that data arrives, "over" for
 * later motions, and "leave" or "drop" at the end. The handlers share one static state and know
 * their drag by its context, leaving other drags to WebKit. Data and drop can come in either
 * order, and whichever is second reports the drop.
 */
#include "shell/window_drops.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "bridge/json.h"
#include "host/desktop.h"

namespace quillo::shell {

namespace {

// A file drag from another program; drags inside the page stay WebKit's.
struct DropState {
  GdkDragContext* context = nullptr;
  std::vector<std::string> paths;
  bool entered = false;
  bool drop_waiting = false;
  guint leave_source = 0;
  int x = 0;  // last pointer position over the view
  int y = 0;
};

DropState& drop_state() {
  static DropState state;
  return state;
}

std::shared_ptr<bridge::EventSink>& drop_sink() {
  static std::shared_ptr<bridge::EventSink> sink;
  return sink;
}

void post_drag_event(const char* type, const std::vector<std::string>& paths, int x, int y) {
  drop_sink()->emit("drag-drop", bridge::Json{{"type", type},
                                              {"paths", paths},
                                              {"position", bridge::Json{{"x", x}, {"y", y}}}});
}

bool is_outside_file_drag(GdkDragContext* context) {
  // GTK knows the source widget only when the drag began in this process, so null means another
  // program.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

void reset_drop() {
  DropState& drop = drop_state();
  // The source goes first: clearing the state loses its id, and a leave still pending would wipe
  // the next drag.
  if (drop.leave_source != 0) g_source_remove(drop.leave_source);
  drop = DropState{};
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                        gpointer) {
  DropState& drop = drop_state();
  if (drop.context != context) {
    if (!is_outside_file_drag(context)) return FALSE;
    reset_drop();
    drop.context = context;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  // A motion after a leave means the drag is still here, so the pending leave is called off.
  if (drop.leave_source != 0) {
    g_source_remove(drop.leave_source);
    drop.leave_source = 0;
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  drop.x = x;
  drop.y = y;
  // Until the data has come the page has had no "enter", so the position is just stored for it.
  if (drop.entered) post_drag_event("over", {}, x, y);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint time, gpointer) {
  DropState& drop = drop_state();
  if (drop.context != context) return;
  // This signal has no return value that could stop it, so WebKit's own handler is kept out by
  // hand.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  if (bytes != nullptr && length > 0) {
    drop.paths = host::paths_from_uri_list(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  }
  // GTK gives no position with the data: use the pointer's last one.
  if (!drop.entered) {
    drop.entered = true;
    post_drag_event("enter", drop.paths, drop.x, drop.y);
  }
  if (drop.drop_waiting) {
    post_drag_event("drop", drop.paths, drop.x, drop.y);
    // TRUE reports success; FALSE tells the source not to delete its files, as this is a copy.
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset_drop();
  }
}

// GTK sends a leave just before every drop: wait a moment to see which.
void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  DropState& drop = drop_state();
  if (drop.context != context) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  if (drop.leave_source != 0) return;
  drop.leave_source = g_idle_add(
      [](gpointer) -> gboolean {
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared before reset_drop could
        // remove it as well.
        drop_state().leave_source = 0;
        // Read before the reset, which clears it; a page that saw no "enter" gets no "leave".
        const bool entered = drop_state().entered;
        reset_drop();
        if (entered) post_drag_event("leave", {}, 0, 0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                      gpointer) {
  DropState& drop = drop_state();
  if (drop.context != context) return FALSE;
  if (drop.leave_source != 0) {
    g_source_remove(drop.leave_source);
    drop.leave_source = 0;
  }
  if (drop.entered) {
    post_drag_event("drop", drop.paths, x, y);
    gtk_drag_finish(context, TRUE, FALSE, time);
    reset_drop();
  } else {
    // Dropped before the data came: on_drag_data_received then sends "enter" and "drop", both at
    // this point.
    drop.x = x;
    drop.y = y;
    drop.drop_waiting = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  return TRUE;
}

}  // namespace

void watch_file_drops(WebKitWebView* view, std::shared_ptr<bridge::EventSink> events) {
  // Set before the handlers are connected, since their events go out through it.
  drop_sink() = std::move(events);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
}

}  // namespace quillo::shell
