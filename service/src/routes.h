// The HTTP face of the stand-in service: the requests of the page's service
// client and of the program's update download, with the cross-origin headers
// the embedded page needs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace kestravon::service {

// The page's own origin; the embedded page is served from it.
inline constexpr const char* kAppOrigin = "kestravon://app";

struct ServiceOptions {
  std::filesystem::path data_dir;
  // Origins whose pages may read the replies (kAppOrigin and the local
  // development server by default).
  std::vector<std::string> allowed_origins;
};

ServiceOptions default_options(std::filesystem::path data_dir);

// Registers every route on server. The catalogue is re-read on each request,
// so edits to the data folder show at once.
void install_routes(httplib::Server& server, const ServiceOptions& options);

}  // namespace kestravon::service
