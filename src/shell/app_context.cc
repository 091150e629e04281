/*
 * Builds the shell's start-up context from the build-time configuration, checking the window
 * icon's size, the start page's presence in the embedded assets and the development server
 * address, and returning the first problem found as error text. granted then answers permission
 * checks against the window's grant for the rest of the run.
 */
#include "shell/app_context.h"

#include <algorithm>
#include <cctype>

#include "shell/window_icon.h"

namespace kestravon {
namespace {

// scheme "://" host [":" port] [path]: enough to reject a mistyped address.
bool is_valid_url(std::string_view url) {
  const auto sep = url.find("://");
  // sep == 0 rejects "://host", which has no scheme.
  if (sep == std::string_view::npos || sep == 0) return false;
  const std::string_view scheme = url.substr(0, sep);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) || !std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      }))
    return false;
  std::string_view rest = url.substr(sep + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // rfind takes the last colon so only the text after it is read as a port; with no colon,
  // substr(0, npos) keeps the whole authority as the host.
  const auto colon = authority.rfind(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() || host.find_first_of(" \t\r\n") != std::string_view::npos) return false;
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // Only the digit count is bounded, not the value, so "99999" passes.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
  }
  // A last pass over the whole text, path included: any space or control character anywhere fails.
  return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

}  // namespace

bool AppContext::granted(std::string_view permission) const {
  // A context without a grant refuses every permission.
  if (grant == nullptr) return false;
  return std::find(grant->permissions.begin(), grant->permissions.end(), permission) != grant->permissions.end();
}

std::expected<AppContext, std::string> build_app_context(AssetTable assets,
                                                         std::span<const unsigned char> window_icon) {
  AppContext ctx;
  ctx.package = &config::package_identity();
  ctx.window = &config::main_window();
  ctx.grant = &config::main_grant();
  ctx.security_policy = config::security_policy();
  ctx.opener_url_patterns = config::opener_url_patterns();
  ctx.icon_files = config::bundle_icon_files();

  // The span must hold kWindowIconSize squared pixels of four bytes each; any other length is
  // refused before anything reads it.
  if (window_icon.size() != static_cast<std::size_t>(kWindowIconSize) * kWindowIconSize * 4) {
    return std::unexpected("the window icon is not 32x32 RGBA");
  }
  ctx.window_icon = window_icon;

  if (find_asset(assets, ctx.window->start_page) == nullptr) {
    return std::unexpected("the embedded page has no " + std::string(ctx.window->start_page));
  }
  ctx.assets = assets;
  ctx.start_url = std::string(kAppOrigin) + std::string(ctx.window->start_page);

  const std::string_view dev = config::dev_server_url();
  if (!is_valid_url(dev)) return std::unexpected("invalid development server address " + std::string(dev));
  ctx.dev_url = dev;
  return ctx;
}

}  // namespace kestravon
