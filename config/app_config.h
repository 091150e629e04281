// The application's build-time configuration: package identity, the one
// window, the page's security policy, the shell services granted to the page
// and the icon files. Everything here is constant data compiled into the
// program; nothing is read at run time.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestravon::config {

struct PackageIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
  std::string_view package_name;
};

// The one window. Sizes are logical pixels.
struct WindowConfig {
  std::string_view label;
  std::string_view start_page;  // path inside the embedded page
  std::string_view title;
  int width;
  int height;
  int min_width;
  int min_height;
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool decorations;
  bool shadow;
  bool transparent;
  bool fullscreen;
  bool maximized;
  bool visible;
  bool focus;
  bool focusable;
  bool always_on_top;
  bool always_on_bottom;
  bool visible_on_all_workspaces;
  bool content_protected;
  bool skip_taskbar;
  bool center;
  bool shell_drag_drop;  // files dropped reach the page through the shell, not the browser
  bool zoom_hotkeys;
  bool browser_extensions;
  bool incognito;
  bool javascript;
  bool link_previews;
};

// One directive of the page's content security policy.
struct CspDirective {
  std::string_view name;
  std::span<const std::string_view> sources;
};

// A shell service permission granted to the page in one window.
struct Grant {
  std::string_view window;
  std::span<const std::string_view> permissions;
};

const PackageIdentity& package_identity();
const WindowConfig& main_window();

// The directives in order, with the service endpoint and the web-font hosts
// as given at build time. The endpoint is also reachable on every https
// subdomain of its host.
std::span<const CspDirective> security_policy_directives();
// The policy text: "name source source; name source ..." in directive order.
std::string security_policy();
// The img-src sources for a service endpoint: 'self', data:, https: and blob:,
// and the endpoint's origin when it is not an https address (so that partner
// logos load from an http endpoint too).
std::vector<std::string> image_sources(std::string_view endpoint);

// The service endpoint (an origin without a trailing slash) and the web-font
// hosts, as they go into the policy.
std::string_view service_endpoint();
std::string_view asset_portal();
std::string_view web_font_style_host();
std::string_view web_font_file_host();

// The one grant (window "main") and the URL patterns the opener accepts.
const Grant& main_grant();
std::span<const std::string_view> opener_url_patterns();

// The bundle's icon file names, relative to the icons folder of the build.
std::span<const std::string_view> bundle_icon_files();

// The address of the development server; only development builds load it
// instead of the embedded page.
std::string_view dev_server_url();

}  // namespace kestravon::config
