// Loading libcurl on first use: a library that is missing, or that lacks
// curl's functions, is a failure that names it and the loader's reason.
#include "platform/http/curl_library.h"

#include <gtest/gtest.h>

#include <string>

namespace kestravon {
namespace {

TEST(CurlLibrary, LoadsTheFunctionsOrSaysWhyNot) {
  struct Case {
    const char* soname;
    // Empty: the load succeeds.
    std::string failure_start;
    std::string reason;
  };
  const Case cases[] = {
      {"libcurl.so.4", "", ""},
      {"libkestravon-absent.so.0",
       "Cannot load the HTTP library libkestravon-absent.so.0: ", "libkestravon-absent.so.0"},
      // Present, but not libcurl.
      {"libz.so.1", "Cannot load the HTTP library libz.so.1: ", "curl_global_init"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    const auto api = load_curl_api(c.soname);
    if (c.failure_start.empty()) {
      ASSERT_TRUE(api) << api.error();
      EXPECT_NE(api->global_init, nullptr);
      EXPECT_NE(api->easy_init, nullptr);
      EXPECT_NE(api->easy_cleanup, nullptr);
      EXPECT_NE(api->easy_setopt, nullptr);
      EXPECT_NE(api->easy_perform, nullptr);
      EXPECT_NE(api->easy_getinfo, nullptr);
      EXPECT_NE(api->easy_strerror, nullptr);
      EXPECT_STREQ(api->easy_strerror(CURLE_OK), "No error");
      continue;
    }
    ASSERT_FALSE(api);
    EXPECT_TRUE(api.error().starts_with(c.failure_start)) << api.error();
    EXPECT_NE(api.error().find(c.reason), std::string::npos) << api.error();
  }
}

}  // namespace
}  // namespace kestravon
