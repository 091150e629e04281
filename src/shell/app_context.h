// The application context: everything the shell needs to open the window,
// assembled once at start-up from the build-time configuration and the
// embedded page. Nothing changes it afterwards.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "shell/asset_table.h"

namespace kestravon {

// The origin the page is served from, and the prefix of every address in it.
inline constexpr std::string_view kAppScheme = "kestravon";
inline constexpr std::string_view kAppOrigin = "kestravon://app";
inline constexpr std::string_view kAppUrlPrefix = "kestravon://app/";

struct AppContext {
  // The configuration entries are static data of the program.
  const config::PackageIdentity* package = nullptr;
  const config::WindowConfig* window = nullptr;
  const config::Grant* grant = nullptr;
  std::string security_policy;
  std::span<const std::string_view> opener_url_patterns;
  std::span<const std::string_view> icon_files;
  std::span<const unsigned char> window_icon;  // 32 x 32 RGBA
  AssetTable assets;
  std::string start_url;  // kestravon://app/index.html
  std::string dev_url;    // the development server; used by development builds only

  // Whether the grant of the window allows `permission` ("dialog.open" ...).
  bool granted(std::string_view permission) const;
};

// Assembles the context. Fails when the page has no start page, when the
// window icon is not 32 x 32 RGBA, or when the development server address is
// not a valid URL.
[[nodiscard]] std::expected<AppContext, std::string> build_app_context(AssetTable assets,
                                                                       std::span<const unsigned char> window_icon);

}  // namespace kestravon
