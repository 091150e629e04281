// Files dragged onto the window. The web view's own drop handling is replaced:
// our handlers run before WebKit's and stop the signal, and the page hears
// "enter", "over", "drop" and "leave" through its binding.
#include <nlohmann/json.hpp>

#include "shell/gtk/injected_scripts.h"
#include "shell/gtk/shell_parts.h"
#include "shell/url_rules.h"

namespace kestravon {
namespace {

using nlohmann::json;

// Nothing is sent unless the view shows an app page. The event is dumped to JSON text (invalid
// UTF-8 replaced) and that text is dumped again as a JSON string, so {"type":"leave"} reaches the
// script as the literal "{\"type\":\"leave\"}", which the page binding parses back. The
// evaluation's result is not collected.
void emit(Shell& shell, const json& event) {
  const char* uri = webkit_web_view_get_uri(shell.view);
  if (uri == nullptr || !is_app_url(uri)) return;
  const std::string detail = json(event.dump(-1, ' ', false, json::error_handler_t::replace)).dump();
  std::string js(scripts::drag_drop_dispatch_prefix());
  js += detail;
  js += scripts::drag_drop_dispatch_suffix();
  webkit_web_view_evaluate_javascript(shell.view, js.c_str(), static_cast<gssize>(js.size()), scripts::kWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

json position(const DragState& drag) { return json{{"x", drag.x}, {"y", drag.y}}; }

// Only URIs that convert to local file names are kept; others, such as http addresses, are
// dropped, and a selection without a URI list gives an empty array.
json paths_of(GtkSelectionData* data) {
  json paths = json::array();
  gchar** uris = gtk_selection_data_get_uris(data);
  for (int i = 0; uris != nullptr && uris[i] != nullptr; ++i) {
    if (gchar* name = g_filename_from_uri(uris[i], nullptr, nullptr)) {
      paths.push_back(std::string(name));
      g_free(name);
    }
  }
  g_strfreev(uris);
  return paths;
}

// With no matching target no data is asked for, so no drag-data-received follows; during a motion
// this leaves enter_pending set, and neither "enter" nor "over" reaches the page for that drag.
void request_data(GtkWidget* widget, GdkDragContext* context, guint time) {
  GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target != GDK_NONE) gtk_drag_get_data(widget, context, target, time);
}

void cancel_leave(DragState& drag) {
  if (drag.leave_source != 0) {
    g_source_remove(drag.leave_source);
    drag.leave_source = 0;
  }
}

// Runs one loop turn after drag-leave unless a new motion or drop cancelled it. A pending drop, or
// a state already reset, suppresses the "leave"; the state is reset before the event goes out.
gboolean deliver_leave(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  shell.drag.leave_source = 0;
  if (shell.drag.inside && !shell.drag.drop_pending) {
    shell.drag = DragState{};
    emit(shell, json{{"type", "leave"}});
  }
  return G_SOURCE_REMOVE;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  DragState& drag = shell.drag;
  // A motion arriving before the idle leave ran means the pointer came back, so the page sees
  // neither a leave nor a second enter.
  cancel_leave(drag);
  drag.x = x;
  drag.y = y;
  if (!drag.inside) {
    drag.inside = true;
    drag.enter_pending = true;
    request_data(widget, context, time);  // "enter" goes out with the paths
  } else if (!drag.enter_pending) {
    emit(shell, json{{"type", "over"}, {"position", position(drag)}});
  }
  // Copy is offered on every motion, even when no target matches.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  g_signal_stop_emission_by_name(widget, "drag-motion");
  return TRUE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  // GTK also sends leave just before a drop: wait a turn of the loop to tell.
  cancel_leave(shell.drag);
  shell.drag.leave_source = g_idle_add(deliver_leave, &shell);
  g_signal_stop_emission_by_name(widget, "drag-leave");
}

// drop_pending makes a leave still due do nothing and makes on_data treat the arriving data as the
// drop. When no target matches, the drop is finished as failed and the page hears "leave" instead.
gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  cancel_leave(shell.drag);
  shell.drag.x = x;
  shell.drag.y = y;
  shell.drag.inside = true;
  shell.drag.drop_pending = true;
  if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    shell.drag = DragState{};
    emit(shell, json{{"type", "leave"}});
  } else {
    request_data(widget, context, time);
  }
  g_signal_stop_emission_by_name(widget, "drag-drop");
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  DragState& drag = shell.drag;
  json paths = paths_of(selection);
  // While a drop waits, the data completes it; data that comes with neither a drop nor an enter
  // pending is ignored.
  if (drag.drop_pending) {
    gtk_drag_finish(context, TRUE, FALSE, time);
    json event{{"type", "drop"}, {"paths", std::move(paths)}, {"position", position(drag)}};
    // The state is cleared before emitting so the next drag starts from defaults; the event was
    // built first because it reads the position.
    drag = DragState{};
    emit(shell, event);
  } else if (drag.enter_pending) {
    drag.enter_pending = false;
    emit(shell, json{{"type", "enter"}, {"paths", std::move(paths)}, {"position", position(drag)}});
  }
  g_signal_stop_emission_by_name(widget, "drag-data-received");
}

}  // namespace

void install_drag_drop(Shell& shell) {
  static const GtkTargetEntry kTargets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  GtkWidget* view = GTK_WIDGET(shell.view);
  // With no dest defaults GTK does no highlighting, status or finishing of its own, so the
  // handlers must call gdk_drag_status and gtk_drag_finish themselves.
  gtk_drag_dest_set(view, static_cast<GtkDestDefaults>(0), kTargets, 1, GDK_ACTION_COPY);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &shell);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &shell);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &shell);
}

}  // namespace kestravon
