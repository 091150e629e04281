/*
 * Creates the application's one window and web view and runs the GTK loop around them.
 * ShellBuilder collects the services, and its run sets the program identity, starts GTK, fills a
 * Shell on its own stack, and gives it a web context with per-application data and cache
 * directories and the app scheme, served by serve_page_request. The command worker, the window and
 * the view follow in that order, then the start URL loads and gtk_main runs until the window is
 * destroyed. Every handler receives the Shell by pointer; page_generation, raised on each
 * committed load, lets late replies to an old document be dropped. After the loop the worker is
 * finished before the web context and session bus are released.
 */
#include "shell/gtk/shell.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libsoup/soup.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/bench_hooks.h"
#include "shell/gtk/shell_parts.h"
#include "shell/page_server.h"
#include "shell/url_rules.h"
#include "shell/window_icon.h"

namespace kestravon {
namespace {

// Joins the base directory and the identifier: base "/data" with "org.example.app" gives
// "/data/org.example.app".
std::string user_dir(const char* base, std::string_view identifier) {
  gchar* path = g_build_filename(base, std::string(identifier).c_str(), nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

void finish_request_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// A failed lookup ends the request with a GIO error, INVALID_DATA for damaged content and
// NOT_FOUND otherwise; a found page gets status 200, its content type, its security policy if it
// has one, and nosniff.
void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  const Shell& shell = *static_cast<Shell*>(data);
  auto response = serve_page_request(shell.context, webkit_uri_scheme_request_get_uri(request));
  if (!response) {
    finish_request_error(request, response.error().error == PageError::kDamaged ? G_IO_ERROR_INVALID_DATA : G_IO_ERROR_NOT_FOUND,
                         response.error().message);
    return;
  }
  const gsize size = response->body.size();
  // The stream owns a copy of the bytes until WebKit has read them.
  GBytes* bytes = g_bytes_new(response->body.data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(reply, 200, "OK");
  webkit_uri_scheme_response_set_content_type(reply, response->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // With headers set, WebKit takes the type from them.
  soup_message_headers_replace(headers, "Content-Type", response->content_type.c_str());
  if (!response->security_policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", response->security_policy.c_str());
  }
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
}

// Every frame stays on the application's origin; new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Response decisions keep WebKit's default; the cast below relies on only navigation and
  // new-window decisions remaining.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // New-window requests are refused even for app addresses; a navigation with no URI or off the
  // app origin is ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !is_app_url(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Counted at commit, so a reply owed to the previous document is dropped: a command sent at
  // generation 3 that finishes after a reload committed generation 4 releases its reply
  // unanswered.
  if (event == WEBKIT_LOAD_COMMITTED) ++static_cast<Shell*>(data)->page_generation;
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // The page's close request destroys the window, and the destroy handler then ends the main loop.
  if (shell->window != nullptr) gtk_widget_destroy(shell->window);
}

void on_window_destroy(GtkWidget*, gpointer data) {
  // Cleared so neither on_view_close nor the end of run destroys the window a second time.
  static_cast<Shell*>(data)->window = nullptr;
  gtk_main_quit();
}

GdkPixbuf* window_icon(const AppContext& ctx) {
  // The pixels are wrapped without a copy as a square RGBA image of kWindowIconSize with four
  // bytes per pixel, so the buffer must hold kWindowIconSize squared times four bytes and outlive
  // the pixbuf.
  GBytes* pixels = g_bytes_new_static(ctx.window_icon.data(), ctx.window_icon.size());
  GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                              kWindowIconSize, kWindowIconSize * 4);
  g_bytes_unref(pixels);
  return icon;
}

// Hands a callback from the command worker to the main loop.
void post_to_main_loop(std::function<void()> callback) {
  // The callback moves to the heap; the idle source runs it once on the main loop and its destroy
  // notify deletes it, also when the source is removed without running.
  auto* held = new std::function<void()>(std::move(callback));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void create_window(Shell& shell) {
  const config::WindowConfig& w = *shell.context.window;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  shell.window = GTK_WIDGET(window);
  gtk_widget_set_name(shell.window, std::string(w.label).c_str());
  gtk_window_set_title(window, std::string(w.title).c_str());
  gtk_window_set_default_size(window, w.width, w.height);
  GdkGeometry hints{};
  hints.min_width = w.min_width;
  hints.min_height = w.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, w.resizable);
  gtk_window_set_decorated(window, w.decorations);
  gtk_window_set_deletable(window, w.closable);
  gtk_window_set_keep_above(window, w.always_on_top);
  gtk_window_set_keep_below(window, w.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, w.skip_taskbar);
  gtk_window_set_accept_focus(window, w.focusable);
  gtk_window_set_focus_on_map(window, w.focus);
  // Without center the placement is left to the window manager.
  if (w.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (GdkPixbuf* icon = window_icon(shell.context)) {
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &shell);
}

void create_view(Shell& shell) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", ucm, "is-controlled-by-automation",
                                            shell.options.automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);  // the view keeps it
  // The bridge goes in before the first load so its document-start scripts reach the start page.
  install_bridge(shell, ucm);

  WebKitSettings* settings = webkit_web_view_get_settings(shell.view);
  webkit_settings_set_enable_javascript(settings, shell.context.window->javascript);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // The page is light and mostly still: painting it on the CPU costs a small
  // part of what a GL compositor does at idle (software GL where there is no
  // GPU redraws the whole window every frame) and much less memory.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef KESTRAVON_ALLOW_AUTOMATION
  if (g_getenv("KESTRAVON_CONSOLE_TO_STDOUT")) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif

  g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
#ifdef KESTRAVON_ALLOW_AUTOMATION
  install_bench_hooks(shell.view);
#endif
  // Without the shell's drag-and-drop, WebKit's own drop handling stays in place.
  if (shell.context.window->shell_drag_drop) install_drag_drop(shell);
  install_notifications(shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
}

#ifdef KESTRAVON_ALLOW_AUTOMATION
// WebKitWebDriver attaches to the window that is already open.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  // Only the view already open is offered, and only once; any later request gets null.
  if (shell->view_handed_to_automation || shell->view == nullptr) return nullptr;
  shell->view_handed_to_automation = true;
  return shell->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const config::PackageIdentity& id = *static_cast<Shell*>(data)->context.package;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(id.product_name).c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Missing or unreadable parts stay zero: "1.4" gives 1.4.0 and "1.4.2-rc" gives 1.4.2.
  std::sscanf(std::string(id.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}
#endif

}  // namespace

// The setters store copies for run and return the builder so calls can be chained.
ShellBuilder& ShellBuilder::opener(OpenerService service) {
  opener_ = service;
  return *this;
}
ShellBuilder& ShellBuilder::dialogs(DialogService service) {
  dialogs_ = service;
  return *this;
}
ShellBuilder& ShellBuilder::command_handler(CommandHandler handler) {
  handler_ = handler;
  return *this;
}

std::expected<void, std::string> ShellBuilder::run(AppContext context) const {
  // The window's class (X11) and application id (Wayland) are the application
  // identifier, which names the desktop entry: the desktop finds the entry's
  // name and icon through it. Both must be set before GTK starts.
  const std::string app_id(context.package->identifier);
  g_set_prgname(app_id.c_str());
  gdk_set_program_class(app_id.c_str());
  // The command line belongs to nobody: GTK does not get to read it either.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  g_set_application_name(std::string(context.package->product_name).c_str());

  // Every handler gets a pointer to this Shell, so it must stay in place until the loop has ended
  // and the worker has finished.
  Shell shell;
  shell.context = std::move(context);
  shell.options = options_;
  shell.opener = opener_;
  shell.dialogs = dialogs_;
  shell.handler = handler_;
  const std::string id(shell.context.package->identifier);
  const std::string data_dir = user_dir(g_get_user_data_dir(), id);
  const std::string cache_dir = user_dir(g_get_user_cache_dir(), id);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  shell.web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Registered before any view exists, so the first load can already use the scheme.
  webkit_web_context_register_uri_scheme(shell.web_context, std::string(kAppScheme).c_str(), on_page_request,
                                         &shell, nullptr);
#ifdef KESTRAVON_ALLOW_AUTOMATION
  if (shell.options.automation) {
    webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
    g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
#endif

  // Created before the view, since the bridge rejects every invoke request while shell.worker is
  // null.
  shell.worker = std::make_unique<CommandWorker>(post_to_main_loop);
  create_window(shell);
  create_view(shell);
  webkit_web_view_load_uri(shell.view, shell.context.start_url.c_str());
  // A hidden window still loads its page; gtk_main runs until on_window_destroy quits it.
  if (shell.context.window->visible) gtk_widget_show_all(shell.window);
  gtk_main();

  // Destroys the window if the loop ended while it still existed.
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);
  // A command still running (the window was closed meanwhile) ends before the
  // process does, so it leaves no file half written.
  shell.worker->finish();
  // Released only after the worker has finished; the session bus exists only if a notification
  // opened it.
  g_object_unref(shell.web_context);
  if (shell.session_bus != nullptr) g_object_unref(shell.session_bus);
  return {};
}

}  // namespace kestravon
