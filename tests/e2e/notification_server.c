/* A stand-in desktop notification service on the session bus that
 * DBUS_SESSION_BUS_ADDRESS names, for the notification tests:
 *   notification_server [CAPABILITY...]
 * It announces the capabilities given, prints "ready" once it owns the name
 * org.freedesktop.Notifications, and prints each Notify call as one line
 * "notify SUMMARY BODY HINTS" (each field C-escaped, so a line break in it
 * stays on the line). Ends on SIGTERM or when the bus goes. */
#include <gio/gio.h>
#include <glib-unix.h>
#include <stdio.h>

/* main parses this XML into node, and its first interface is what on_bus registers, so the four
   methods here are the ones clients can call. */
static const char introspection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "</interface></node>";

/* This points at argv + 1, which C ends with a null pointer, so it serves directly as the
   null-terminated string array for "^as". */
static const char* const* capabilities;
static GDBusNodeInfo* node;
static guint32 last_id;

static void print_escaped(const char* text) {
  gchar* escaped = g_strescape(text, NULL);
  printf(" \"%s\"", escaped);
  g_free(escaped);
}

static void on_call(GDBusConnection* bus, const gchar* sender, const gchar* path, const gchar* interface,
                    const gchar* method, GVariant* args, GDBusMethodInvocation* invocation, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)data;
  if (g_strcmp0(method, "GetCapabilities") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", (gchar**)capabilities));
  } else if (g_strcmp0(method, "Notify") == 0) {
    const gchar *app, *icon, *summary, *body;
    guint32 replaces;
    gint32 timeout;
    GVariant *actions, *hints;
    /* The "&s" fields borrow strings from args, while the "@" fields hand back new references that
       must be released below. */
    g_variant_get(args, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
    /* Printing with FALSE leaves out type annotations, so the hints come out in plain GVariant
       text form. */
    gchar* hint_text = g_variant_print(hints, FALSE);
    printf("notify");
    print_escaped(summary);
    print_escaped(body);
    print_escaped(hint_text);
    printf("\n");
    fflush(stdout);
    g_free(hint_text);
    g_variant_unref(actions);
    g_variant_unref(hints);
    /* The increment comes before the use, so ids start at 1 and 0 is never returned. */
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "kestravon", "1", "1.2"));
  } else {
    /* CloseNotification lands here and gets an empty reply. */
    g_dbus_method_invocation_return_value(invocation, NULL);
  }
}

/* Only method calls are handled; the interface has no properties to get or set. */
static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};

static void on_bus(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)name, (void)data;
  /* The object is registered when the bus connection is acquired, before the name is owned, so it
     already exists when "ready" is printed. */
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
}

static void on_name(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  printf("ready\n");
  fflush(stdout);
}

static void on_name_lost(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)name;
  /* Losing the name, or failing to get it, ends the loop and so the process. */
  g_main_loop_quit(data);
}

static gboolean on_term(gpointer data) {
  g_main_loop_quit(data);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  capabilities = (const char* const*)(argv + 1);
  (void)argc;
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  node = g_dbus_node_info_new_for_xml(introspection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_name_lost, loop, NULL);
  /* SIGTERM is turned into a loop quit, so main returns normally and releases node. */
  g_unix_signal_add(SIGTERM, on_term, loop);
  g_main_loop_run(loop);
  g_dbus_node_info_unref(node);
  return 0;
}
