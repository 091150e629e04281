// Web notifications of the page (the update notification): permitted for the
// application's own origin only, and shown through the desktop's notification
// service (org.freedesktop.Notifications on the session bus) as plain text.
#include <string>

#include "shell/gtk/shell_parts.h"
#include "shell/url_rules.h"

namespace kestravon {
namespace {

// Every frame of the view stays on the application's origin (decide-policy),
// so the page's address tells whose request it is.
bool from_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && is_app_url(uri);
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // WebKit refuses the rest
  if (from_app_page(view)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void on_initialize_permissions(WebKitWebContext* context, gpointer) {
  const std::string origin_url = std::string(kAppUrlPrefix);
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(origin_url.c_str());
  GList* allowed = g_list_append(nullptr, origin);
  webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
  g_list_free(allowed);
  webkit_security_origin_unref(origin);
}

struct PendingNotice {
  Shell* shell;
  std::string title;
  std::string body;
};

// Whether the server reads the body as markup: only a reply that lists
// capabilities without "body-markup" says no, so a failed question escapes.
bool reads_markup(GVariant* capabilities) {
  if (capabilities == nullptr) return true;
  GVariant* list = g_variant_get_child_value(capabilities, 0);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(list, &count);
  bool markup = false;
  for (gsize i = 0; i < count && !markup; ++i) markup = g_strcmp0(names[i], "body-markup") == 0;
  g_free(names);
  g_variant_unref(list);
  return markup;
}

// The body carries the service's changelog: shown as text, never as markup
// (a link the server would open with any scheme, an image from any address).
void send_notice(Shell& shell, const PendingNotice& notice, bool escape) {
  const config::PackageIdentity& id = *shell.context.package;
  const std::string app_name(id.product_name), icon(id.identifier);
  gchar* body = escape ? g_markup_escape_text(notice.body.c_str(), -1) : g_strdup(notice.body.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(icon.c_str()));
  // No answer is awaited: a desktop without the service shows nothing.
  g_dbus_connection_call(shell.session_bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify",
                         g_variant_new("(susssasa{sv}i)", app_name.c_str(), 0u, icon.c_str(), notice.title.c_str(),
                                       body, nullptr, &hints, -1),
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  g_free(body);
}

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* notice = static_cast<PendingNotice*>(data);
  GVariant* capabilities = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  send_notice(*notice->shell, *notice, reads_markup(capabilities));
  if (capabilities != nullptr) g_variant_unref(capabilities);
  delete notice;
}

// Asked anew for each notice: the server may have been replaced since.
void ask_capabilities(PendingNotice* notice) {
  g_dbus_connection_call(notice->shell->session_bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, on_capabilities, notice);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
  auto* notice = static_cast<PendingNotice*>(data);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) {
    delete notice;
    return;
  }
  if (notice->shell->session_bus == nullptr) {
    notice->shell->session_bus = bus;
  } else {
    g_object_unref(bus);
  }
  ask_capabilities(notice);
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  if (!from_app_page(view)) return TRUE;
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  auto* notice = new PendingNotice{&shell, title != nullptr ? title : "", body != nullptr ? body : ""};
  if (shell.session_bus != nullptr) {
    ask_capabilities(notice);
  } else {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, notice);
  }
  return TRUE;
}

}  // namespace

void install_notifications(Shell& shell) {
  g_signal_connect(shell.web_context, "initialize-notification-permissions", G_CALLBACK(on_initialize_permissions),
                   nullptr);
  g_signal_connect(shell.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(shell.view, "show-notification", G_CALLBACK(on_show_notification), &shell);
}

}  // namespace kestravon
