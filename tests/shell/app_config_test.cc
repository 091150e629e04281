/*
 * Pins the fixed configuration of the application: package identity, the main window's size and
 * flags, the content security policy, the image sources allowed for an endpoint, the main window's
 * permission grant and the bundle icons. The policy test builds its expectation from
 * config::service_endpoint(), so it holds for whichever endpoint is configured, while
 * image_sources is checked directly against several endpoints.
 */
#include "config/app_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestravon {
namespace {

TEST(AppConfig, IdentityAndWindow) {
  const auto& id = config::package_identity();
  EXPECT_EQ(id.product_name, "Kestravon");
  EXPECT_EQ(id.version, "2.2.3");
  EXPECT_EQ(id.identifier, "com.kestravon.agent");
  EXPECT_EQ(id.description, "Kestravon - FiveM Script Update Manager");
  EXPECT_EQ(id.package_name, "kestravon-agent");

  const auto& w = config::main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Kestravon");
  EXPECT_EQ(w.start_page, "/index.html");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1200, 800));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(900, 600));
  EXPECT_TRUE(w.resizable && w.decorations && w.center && w.visible && w.shell_drag_drop);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.zoom_hotkeys || w.incognito);
}

TEST(AppConfig, SecurityPolicyHasSixDirectivesInOrder) {
  std::vector<std::string> names;
  for (const auto& d : config::security_policy_directives()) names.emplace_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "font-src", "connect-src",
                                             "img-src"}));

  const std::string endpoint(config::service_endpoint());
  ASSERT_FALSE(endpoint.empty());
  EXPECT_FALSE(endpoint.ends_with('/'));
  std::string host = endpoint.substr(endpoint.find("://") + 3);
  host = host.substr(0, host.find_first_of(":/"));
  // img-src adds the endpoint only when it is not https, since the https: source already covers
  // those addresses.
  const std::string expected =
      "default-src 'self' https: data:; "
      "script-src 'self' 'unsafe-inline' 'unsafe-eval'; "
      "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
      "font-src 'self' https://fonts.gstatic.com; "
      "connect-src 'self' " + endpoint + " https://*." + host + "; "
      "img-src 'self' data: https: blob:" + (endpoint.starts_with("https://") ? "" : " " + endpoint);
  EXPECT_EQ(config::security_policy(), expected);
}

// An http endpoint adds only its origin, scheme, host and port, to the four fixed sources, so the
// /api/v1 path is dropped; https in either case and an empty endpoint add nothing.
TEST(AppConfig, ImagesMayComeFromAnHttpEndpointsOriginOnly) {
  struct Case {
    const char* endpoint;
    std::vector<std::string> extra;
  } cases[] = {
      {"http://127.0.0.1:8790", {"http://127.0.0.1:8790"}},
      {"http://service.example", {"http://service.example"}},
      {"http://service.example:81/api/v1", {"http://service.example:81"}},
      {"https://service.example", {}},
      {"HTTPS://service.example:8443", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    std::vector<std::string> expected{"'self'", "data:", "https:", "blob:"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(config::image_sources(c.endpoint), expected);
  }
}

TEST(AppConfig, GrantsAndIcons) {
  const auto& grant = config::main_grant();
  EXPECT_EQ(grant.window, "main");
  const std::vector<std::string_view> perms(grant.permissions.begin(), grant.permissions.end());
  // Each of these must be present; other permissions are allowed.
  for (const char* p : {"dialog.open", "opener.open-url", "event.listen", "event.unlisten", "window.size"}) {
    SCOPED_TRACE(p);
    EXPECT_NE(std::find(perms.begin(), perms.end(), p), perms.end());
  }
  // Nothing that moves, resizes, retitles or closes the window.
  for (const auto& p : perms) {
    SCOPED_TRACE(std::string(p));
    // Matched as substrings, so any permission containing one of these verbs fails.
    for (const char* verb : {"set-", "close", "move", "drag", "destroy"}) EXPECT_EQ(p.find(verb), std::string_view::npos);
  }
  // The icons are compared as an ordered list.
  const std::vector<std::string_view> icons(config::bundle_icon_files().begin(), config::bundle_icon_files().end());
  EXPECT_EQ(icons, (std::vector<std::string_view>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                  "icons/icon.icns", "icons/icon.ico"}));
}

}  // namespace
}  // namespace kestravon
