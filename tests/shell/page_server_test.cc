#include "shell/page_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shell/window_icon.h"

namespace kestravon {
namespace {

// An asset table over owned, Brotli-compressed copies of the given files.
class FakePage {
 public:
  void add(std::string path, const std::string& bytes, std::size_t recorded_size) {
    // Capacity is the encoder's worst-case bound plus 16 bytes. On return, size holds the
    // compressed length, and the buffer is cut to it.
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
    std::vector<unsigned char> stored(size);
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, stored.data());
    stored.resize(size);
    add_stored(std::move(path), std::move(stored), recorded_size);
  }
  // Records the true length; the three-argument form lets a test record a wrong one.
  void add(std::string path, const std::string& bytes) { add(std::move(path), bytes, bytes.size()); }
  void add_stored(std::string path, std::vector<unsigned char> stored, std::size_t size) {
    paths_.push_back(std::move(path));
    blobs_.push_back(std::move(stored));
    files_.push_back(AssetFile{paths_.back(), blobs_.back(), size});
  }
  AssetTable table() const { return AssetTable{files_}; }

 private:
  std::deque<std::string> paths_;
  std::deque<std::vector<unsigned char>> blobs_;
  std::vector<AssetFile> files_;
};

// An all-white image kWindowIconSize pixels square with four bytes each, built once and shared by
// every test.
const std::vector<unsigned char>& icon() {
  static const std::vector<unsigned char> pixels(kWindowIconSize * kWindowIconSize * 4, 255);
  return pixels;
}

class PageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_.add("/index.html", "<!doctype html><div id=\"root\"></div>");
    page_.add("/assets/index-abc.js", std::string(100000, 'x') + "export {}");
    page_.add("/assets/a b.svg", "<svg/>");
    // The recorded size of 99 bytes does not match the 14 bytes this file decodes to.
    page_.add("/assets/short.js", "console.log(1)", 99);
    // These four bytes are stored as they are, not compressed, so serving them is expected to fail
    // as damaged.
    page_.add_stored("/assets/damaged.js", {1, 2, 3, 4}, 4);
    auto ctx = build_app_context(page_.table(), icon());
    ASSERT_TRUE(ctx.has_value()) << ctx.error();
    ctx_ = *std::move(ctx);
  }
  FakePage page_;
  AppContext ctx_;
};

// index.html decodes to 36 bytes and the script to 100000 + 9. A bare host or a lone "/" gives the
// start page. A query and a fragment are dropped. %20 in the path is decoded to a space.
TEST_F(PageServerTest, ServesDecodedFilesWithTheirTypes) {
  struct Case {
    const char* uri;
    const char* type;
    std::size_t size;
  };
  const Case cases[] = {
      {"kestravon://app/index.html", "text/html", 36},
      {"kestravon://app/", "text/html", 36},
      {"kestravon://app", "text/html", 36},
      {"kestravon://app/assets/index-abc.js?v=2#top", "text/javascript", 100009},
      {"kestravon://app/assets/a%20b.svg", "image/svg+xml", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto response = serve_page_request(ctx_, c.uri);
    ASSERT_TRUE(response.has_value()) << response.error().message;
    EXPECT_EQ(response->content_type, c.type);
    EXPECT_EQ(response->body.size(), c.size);
  }
}

// The security policy goes only on HTML responses; the script response carries an empty one.
TEST_F(PageServerTest, OnlyHtmlCarriesTheSecurityPolicy) {
  auto index = serve_page_request(ctx_, "kestravon://app/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->security_policy, config::security_policy());
  auto script = serve_page_request(ctx_, "kestravon://app/assets/index-abc.js");
  ASSERT_TRUE(script.has_value());
  EXPECT_TRUE(script->security_policy.empty());
}

// The host must be exactly "app". ".." is not resolved, so that path cannot reach /index.html.
// Path case matters. A decode that fails or yields the wrong length counts as damaged.
TEST_F(PageServerTest, RefusesOtherHostsMissingAndDamagedFiles) {
  struct Case {
    const char* uri;
    PageError error;
  };
  const Case cases[] = {
      {"kestravon://evil/index.html", PageError::kUnknownHost},
      {"kestravon://app.evil/index.html", PageError::kUnknownHost},
      {"kestravon://app/missing.js", PageError::kNotFound},
      {"kestravon://app/assets/../index.html", PageError::kNotFound},
      {"kestravon://app/INDEX.HTML", PageError::kNotFound},
      {"kestravon://app/assets/damaged.js", PageError::kDamaged},
      {"kestravon://app/assets/short.js", PageError::kDamaged},  // decodes to fewer bytes than recorded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    auto response = serve_page_request(ctx_, c.uri);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().error, c.error);
  }
}

// Extensions match regardless of case ("/a.JS"), and a dot in a folder name is not taken as an
// extension.
TEST(AssetTable, ContentTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.JS", "text/javascript"},
      {"/f.woff2", "font/woff2"},
      {"/i.png", "image/png"},
      {"/x.unknown", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(content_type_for(path), type);
  }
}

// A table without /index.html is refused. A 16x16 icon (1024 bytes, against 32x32x4 = 4096) is
// refused. A valid context starts at index.html and grants only the listed capabilities.
TEST(AppContext, NeedsTheStartPageAndARightSizedIcon) {
  FakePage without_index;
  without_index.add("/assets/x.js", "1");
  auto missing = build_app_context(without_index.table(), icon());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "the embedded page has no /index.html");

  FakePage page;
  page.add("/index.html", "<html>");
  const std::vector<unsigned char> small(16 * 16 * 4, 255);
  auto bad_icon = build_app_context(page.table(), small);
  ASSERT_FALSE(bad_icon.has_value());
  EXPECT_EQ(bad_icon.error(), "the window icon is not 32x32 RGBA");

  auto ctx = build_app_context(page.table(), icon());
  ASSERT_TRUE(ctx.has_value());
  EXPECT_EQ(ctx->start_url, "kestravon://app/index.html");
  EXPECT_TRUE(ctx->granted("dialog.open"));
  EXPECT_TRUE(ctx->granted("opener.open-url"));
  EXPECT_TRUE(ctx->granted("event.listen"));
  EXPECT_FALSE(ctx->granted("window.set-size"));
  EXPECT_FALSE(ctx->granted("window.close"));
}

}  // namespace
}  // namespace kestravon
