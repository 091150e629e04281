#include <dlfcn.h>

#include "platform/http/curl_library.h"

namespace kestravon {

namespace {

// Finds name in library and stores it in slot; false when it is missing.
template <class Function>
bool find(void* library, const char* name, Function& slot) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  slot = reinterpret_cast<Function>(symbol);
  return true;
}

}  // namespace

std::expected<CurlApi, std::string> load_curl_api(const char* soname) {
  const std::string failure = std::string("Cannot load the HTTP library ") + soname + ": ";
  // Never closed: handles and global state of the library live until exit.
  void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    return std::unexpected(failure + (reason != nullptr ? reason : "not found"));
  }
  CurlApi api;
  const bool complete =
      find(library, "curl_global_init", api.global_init) && find(library, "curl_easy_init", api.easy_init) &&
      find(library, "curl_easy_cleanup", api.easy_cleanup) && find(library, "curl_easy_setopt", api.easy_setopt) &&
      find(library, "curl_easy_perform", api.easy_perform) && find(library, "curl_easy_getinfo", api.easy_getinfo) &&
      find(library, "curl_easy_strerror", api.easy_strerror);
  if (!complete) {
    const char* reason = ::dlerror();
    return std::unexpected(failure + (reason != nullptr ? reason : "a function is missing"));
  }
  return api;
}

const std::expected<CurlApi, std::string>& curl_api() {
  // curl_global_init is not safe to race with other threads' first use, so it
  // runs here, once, before any handle exists.
  static const std::expected<CurlApi, std::string> api = [] {
    auto loaded = load_curl_api("libcurl.so.4");
    if (loaded) (void)loaded->global_init(CURL_GLOBAL_DEFAULT);
    return loaded;
  }();
  return api;
}

}  // namespace kestravon
