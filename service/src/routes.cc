#include "routes.h"

#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "catalogue.h"

namespace kestravon::service {
namespace {

using nlohmann::json;

void send_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void send_error(httplib::Response& res, int status, const std::string& message) {
  send_json(res, json{{"error", message}}, status);
}

// Reads the whole file as bytes; nullopt when it cannot be opened, which the callers answer as
// 404.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Chooses the Content-Type by file name suffix only, case-sensitively, so "logo.PNG" is sent as
// application/octet-stream.
const char* image_type(const std::string& name) {
  auto ends = [&](std::string_view ext) { return name.size() >= ext.size() && name.ends_with(ext); };
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".webp")) return "image/webp";
  return "application/octet-stream";
}

// Tells an absent parameter (nullopt) from one given empty: "?bundle_id=" gives "".
std::optional<std::string> param(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

// Runs handler with the catalogue, or answers 500 when it cannot be read.
template <typename Handler>
httplib::Server::Handler with_catalogue(const ServiceOptions& options, Handler handler) {
  return [data_dir = options.data_dir, handler](const httplib::Request& req, httplib::Response& res) {
    // A failed load answers 500 with the message naming the file, and the handler is not run.
    auto catalogue = load_catalogue(data_dir);
    if (!catalogue) return send_error(res, 500, catalogue.error());
    handler(*catalogue, req, res);
  };
}

}  // namespace

ServiceOptions default_options(std::filesystem::path data_dir) {
  // Origins are compared as exact strings, so the development server is listed under both
  // localhost and 127.0.0.1.
  return ServiceOptions{std::move(data_dir), {kAppOrigin, "http://localhost:1420", "http://127.0.0.1:1420"}};
}

void install_routes(httplib::Server& server, const ServiceOptions& options) {
  // Cross-origin reads for the listed origins only; every reply varies by origin.
  server.set_post_routing_handler(
      [origins = options.allowed_origins](const httplib::Request& req, httplib::Response& res) {
        // This handler runs after routing for every reply, including 404s for unknown paths and
        // the error replies, so each one carries these headers.
        res.set_header("Vary", "Origin");
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && std::ranges::find(origins, origin) != origins.end()) {
          res.set_header("Access-Control-Allow-Origin", origin);
          // Exposing X-Script-Version lets page script read the version header of a download reply
          // across origins.
          res.set_header("Access-Control-Expose-Headers", "X-Script-Version");
        }
        res.set_header("Cache-Control", "no-store");
      });
  // Answers any preflight with 204; the allowed origin is added by the post-routing handler, so a
  // preflight from an unlisted origin gets no Access-Control-Allow-Origin. Max-Age lets a browser
  // reuse the answer for 600 seconds.
  server.Options(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, OPTIONS");
    res.set_header("Access-Control-Max-Age", "600");
  });

  // Health does not read the catalogue, so it still answers 200 when catalogue.json is broken.
  server.Get("/api/health", [](const httplib::Request&, httplib::Response& res) {
    send_json(res, json{{"online", true}, {"service", "kestravon-service"}, {"status", "ok"}});
  });
  server.Get("/api/scripts",
             with_catalogue(options, [](const json& c, const httplib::Request&, httplib::Response& res) {
               send_json(res, list_reply(c, "scripts"));
             }));
  server.Get("/api/scripts/check",
             with_catalogue(options, [](const json& c, const httplib::Request& req, httplib::Response& res) {
               send_json(res, registered_scripts(c, param(req, "slugs").value_or("")));
             }));
  server.Get("/api/manifests",
             with_catalogue(options, [](const json& c, const httplib::Request&, httplib::Response& res) {
               send_json(res, list_reply(c, "manifests"));
             }));
  server.Get(R"(/api/manifests/([^/]+))",
             with_catalogue(options, [](const json& c, const httplib::Request& req, httplib::Response& res) {
               send_json(res, script_manifests(c, req.matches[1].str(), param(req, "bundle_id")));
             }));
  server.Get("/api/partners",
             with_catalogue(options, [](const json& c, const httplib::Request&, httplib::Response& res) {
               send_json(res, list_reply(c, "partners"));
             }));
  server.Get("/api/news",
             with_catalogue(options, [](const json& c, const httplib::Request& req, httplib::Response& res) {
               std::size_t limit = static_cast<std::size_t>(-1);
               if (auto text = param(req, "limit")) {
                 try {
                   // stol reads a leading number and throws when there is none or it overflows,
                   // both answered 400; "2x" gives 2, and a negative limit is raised to 0, giving
                   // an empty list.
                   limit = static_cast<std::size_t>(std::max(0L, std::stol(*text)));
                 } catch (const std::exception&) {
                   return send_error(res, 400, "limit must be a number");
                 }
               }
               send_json(res, list_reply(c, "news", limit));
             }));
  server.Get("/api/agent/version",
             with_catalogue(options, [](const json& c, const httplib::Request&, httplib::Response& res) {
               send_json(res, agent_version(c));
             }));

  server.Get(R"(/api/logo/([^/]+))",
             [data_dir = options.data_dir](const httplib::Request& req, httplib::Response& res) {
               const std::string name = req.matches[1].str();
               // The route's pattern already keeps "/" out of name; the plain-name check also
               // refuses names such as "..", ".hidden" or "a b". A refused name and a missing file
               // get the same 404.
               if (!is_plain_file_name(name)) return send_error(res, 404, "No such logo");
               auto bytes = read_file(data_dir / "logos" / name);
               if (!bytes) return send_error(res, 404, "No such logo");
               res.set_content(*bytes, image_type(name));
             });

  server.Get(R"(/api/scripts/([^/]+)/download)",
             with_catalogue(options, [data_dir = options.data_dir](const json& c, const httplib::Request& req,
                                                                   httplib::Response& res) {
               auto choice = archive_for(c, data_dir, req.matches[1].str(), param(req, "version"));
               if (!choice) return send_error(res, 404, "No archive for this script and version");
               auto bytes = read_file(choice->file);
               if (!bytes) return send_error(res, 404, "No archive for this script and version");
               // choice->version is the version actually served, the script's latest when the
               // request named none.
               res.set_header("X-Script-Version", choice->version);
               res.set_header("Content-Disposition", "attachment");
               res.set_content(*bytes, "application/zip");
             }));

  server.Get("/downloads", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><meta charset=\"utf-8\"><title>Kestravon downloads</title>"
        "<h1>Kestravon downloads</h1><p>This is the local stand-in service; installers are not served here.</p>",
        "text/html; charset=utf-8");
  });
}

}  // namespace kestravon::service
