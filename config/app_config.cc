// The configuration values. The service endpoint and the asset portal come
// from the build (CMake cache variables of the same names).
#include "config/app_config.h"

#include <array>
#include <cctype>
#include <vector>

#ifndef KESTRAVON_SERVICE_ENDPOINT
#error "KESTRAVON_SERVICE_ENDPOINT must be defined by the build"
#endif
#ifndef KESTRAVON_ASSET_PORTAL
#error "KESTRAVON_ASSET_PORTAL must be defined by the build"
#endif

namespace kestravon::config {
namespace {

constexpr PackageIdentity kIdentity{
    .product_name = "Kestravon",
    .version = "2.2.3",
    .identifier = "com.kestravon.agent",
    .description = "Kestravon - FiveM Script Update Manager",
    .package_name = "kestravon-agent",
};

constexpr WindowConfig kMainWindow{
    .label = "main",
    .start_page = "/index.html",
    .title = "Kestravon",
    .width = 1200,
    .height = 800,
    .min_width = 900,
    .min_height = 600,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .decorations = true,
    .shadow = true,
    .transparent = false,
    .fullscreen = false,
    .maximized = false,
    .visible = true,
    .focus = true,
    .focusable = true,
    .always_on_top = false,
    .always_on_bottom = false,
    .visible_on_all_workspaces = false,
    .content_protected = false,
    .skip_taskbar = false,
    .center = true,
    .shell_drag_drop = true,
    .zoom_hotkeys = false,
    .browser_extensions = false,
    .incognito = false,
    .javascript = true,
    .link_previews = true,
};

constexpr std::string_view kStyleHost = "https://fonts.googleapis.com";
constexpr std::string_view kFontHost = "https://fonts.gstatic.com";

// "https://*.HOST" for the endpoint's host (scheme, port and path dropped).
std::string subdomain_source(std::string_view endpoint) {
  if (auto scheme = endpoint.find("://"); scheme != std::string_view::npos) endpoint.remove_prefix(scheme + 3);
  endpoint = endpoint.substr(0, endpoint.find_first_of("/?#"));
  if (auto at = endpoint.rfind('@'); at != std::string_view::npos) endpoint.remove_prefix(at + 1);
  if (!endpoint.starts_with('[')) endpoint = endpoint.substr(0, endpoint.find(':'));
  return "https://*." + std::string(endpoint);
}

}  // namespace

std::vector<std::string> image_sources(std::string_view endpoint) {
  std::vector<std::string> sources{"'self'", "data:", "https:", "blob:"};
  // "https:" already admits an https endpoint; any other needs its origin, and nothing wider.
  const auto scheme = endpoint.find("://");
  std::string scheme_name(endpoint.substr(0, scheme == std::string_view::npos ? 0 : scheme));
  for (char& c : scheme_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme_name == "https") return sources;
  const auto host = scheme == std::string_view::npos ? 0 : scheme + 3;
  const auto origin = endpoint.substr(0, endpoint.find_first_of("/?#", host));
  if (!origin.empty()) sources.emplace_back(origin);
  return sources;
}

namespace {

// Built once; the views in kDirectives point into these strings.
struct PolicyData {
  std::string endpoint{service_endpoint()};
  std::string subdomains{subdomain_source(service_endpoint())};
  std::vector<std::string> images{image_sources(service_endpoint())};
  std::array<std::string_view, 3> default_src{"'self'", "https:", "data:"};
  std::array<std::string_view, 3> script_src{"'self'", "'unsafe-inline'", "'unsafe-eval'"};
  std::array<std::string_view, 3> style_src{"'self'", "'unsafe-inline'", kStyleHost};
  std::array<std::string_view, 2> font_src{"'self'", kFontHost};
  // No "ws:" or "wss:": by the policy's matching rules they also admit every
  // http and https address, which would let the page reach any host. The page
  // opens no WebSocket.
  std::array<std::string_view, 3> connect_src{"'self'", endpoint, subdomains};
  std::vector<std::string_view> img_src{images.begin(), images.end()};
  std::array<CspDirective, 6> directives{{
      {"default-src", default_src},
      {"script-src", script_src},
      {"style-src", style_src},
      {"font-src", font_src},
      {"connect-src", connect_src},
      {"img-src", img_src},
  }};

  PolicyData() = default;
  PolicyData(const PolicyData&) = delete;
  PolicyData& operator=(const PolicyData&) = delete;
};

const PolicyData& policy_data() {
  static const PolicyData data;
  return data;
}

constexpr auto kMainPermissions = std::to_array<std::string_view>({
    // the shell's core: application identity and events
    "app.name", "app.version", "app.identifier", "app.bundle-type", "app.shell-version",
    "event.emit", "event.emit-to", "event.listen", "event.unlisten",
    "image", "menu", "tray", "path", "resource",
    // web view and window: read-only queries, the developer-tools and maximise toggles
    "webview.list", "webview.position", "webview.size", "webview.toggle-devtools",
    "window.list", "window.monitors", "window.cursor-position", "window.position", "window.size",
    "window.scale-factor", "window.theme", "window.title", "window.state",
    "window.internal-toggle-maximize",
    // the native dialog service
    "dialog.ask", "dialog.confirm", "dialog.message", "dialog.open", "dialog.save",
    // the opener: URLs matching opener_url_patterns(), revealing an item in its folder
    "opener.open-url", "opener.reveal-item-in-dir",
});

constexpr Grant kMainGrant{
    .window = "main",
    .permissions = kMainPermissions,
};

constexpr std::array<std::string_view, 4> kOpenerPatterns{"mailto:*", "tel:*", "http://*", "https://*"};

constexpr std::array<std::string_view, 5> kIconFiles{
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

}  // namespace

const PackageIdentity& package_identity() { return kIdentity; }
const WindowConfig& main_window() { return kMainWindow; }

std::span<const CspDirective> security_policy_directives() { return policy_data().directives; }

std::string security_policy() {
  std::string text;
  for (const CspDirective& d : security_policy_directives()) {
    if (!text.empty()) text += "; ";
    text += d.name;
    for (std::string_view s : d.sources) {
      text += ' ';
      text += s;
    }
  }
  return text;
}

std::string_view service_endpoint() {
  std::string_view e = KESTRAVON_SERVICE_ENDPOINT;
  while (e.ends_with('/')) e.remove_suffix(1);
  return e;
}
std::string_view asset_portal() { return KESTRAVON_ASSET_PORTAL; }
std::string_view web_font_style_host() { return kStyleHost; }
std::string_view web_font_file_host() { return kFontHost; }

const Grant& main_grant() { return kMainGrant; }
std::span<const std::string_view> opener_url_patterns() { return kOpenerPatterns; }
std::span<const std::string_view> bundle_icon_files() { return kIconFiles; }

std::string_view dev_server_url() { return "http://localhost:1420"; }

}  // namespace kestravon::config
