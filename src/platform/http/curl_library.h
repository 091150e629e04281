// libcurl, loaded on the first request instead of at program start: the
// library and the dozens it depends on (TLS, Kerberos, LDAP, ...) cost every
// start of the program, and most commands never send a request.
#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace kestravon {

// The libcurl functions the HTTP client calls, as found in the loaded library.
struct CurlApi {
  CURLcode (*global_init)(long flags) = nullptr;
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL* easy) = nullptr;
  CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...) = nullptr;
  CURLcode (*easy_perform)(CURL* easy) = nullptr;
  CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode code) = nullptr;
};

// The library named soname loaded and its functions found. It stays loaded
// for the rest of the process. Failure: "Cannot load the HTTP library SONAME: "
// and the loader's reason (the library or one of its functions is missing).
[[nodiscard]] std::expected<CurlApi, std::string> load_curl_api(const char* soname);

// libcurl.so.4 (the soname of libcurl's stable interface), loaded by the
// first call with curl_global_init run once; every call answers the same.
// Safe from any thread.
[[nodiscard]] const std::expected<CurlApi, std::string>& curl_api();

}  // namespace kestravon
