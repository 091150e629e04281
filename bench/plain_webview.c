/* The peer of the start-up benchmark: a plain WebKitGTK window of the same
 * size that opens a page from disk, prints "first-render" once the loaded page
 * has painted twice, and quits.   plain_webview [--stay] FILE_URL
 * With --stay it prints the line and stays open (the idle benchmark's peer). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gboolean stay = FALSE;

static void on_rendered(GObject* view, GAsyncResult* result, gpointer data) {
  (void)data;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, NULL);
  /* How much of the page rendered: the element count under "root". */
  printf("first-render root-elements=%d\n", value ? jsc_value_to_int32(value) : -1);
  if (value) g_object_unref(value);
  fflush(stdout);
  if (!stay) gtk_main_quit();
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(
      view,
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "return document.querySelectorAll('#root *').length;",
      -1, NULL, NULL, NULL, NULL, on_rendered, NULL);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc == 3 && g_strcmp0(argv[1], "--stay") == 0) {
    stay = TRUE;
    argv[1] = argv[2];
    argc = 2;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: plain_webview [--stay] FILE_URL\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
