// The stand-in service answered over real loopback HTTP: routes, envelopes,
// cross-origin headers and the refusal of names that would leave its folders.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "connection_limits.h"
#include "routes.h"

namespace kestravon::service {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Creates any missing parent folders first, so nested paths such as logos/p.svg can be written
// into a fresh data folder.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each entry exercises a case: "garage" has a latest version but no archive, "my script" has a
// space, the radio manifests carry no bundle, a numeric bundle 5 and a string bundle "6", and the
// 0.9 archive names a file outside the archives folder.
const char* kCatalogue = R"({
  "agent": {"version": "9.0.0", "changelog": "Big one", "download_url": ""},
  "scripts": [
    {"id": 1, "slug": "radio", "name": "Radio", "latest_version": "1.2", "partner_name": "P", "partner_tier": "premium"},
    {"id": 2, "slug": "garage", "name": "Garage", "latest_version": "2.0", "bundle_id": 5, "bundle_name": "Pack"},
    {"id": 3, "slug": "my script", "name": "Spaced", "latest_version": "1.0"}
  ],
  "manifests": [
    {"script_slug": "radio", "version": "1.1", "created_at": "2026-01-01T00:00:00Z"},
    {"script_slug": "radio", "version": "1.2", "created_at": "2026-02-01T00:00:00Z", "bundle_id": 5},
    {"script_slug": "radio", "version": "1.3", "created_at": "2026-03-01T00:00:00Z", "bundle_id": "6"},
    {"script_slug": "my script", "version": "1.0", "created_at": "2026-01-01T00:00:00Z"}
  ],
  "partners": [{"name": "P", "tier": "premium", "logo_url": "/logos/p.svg", "discord_invite": "https://discord.gg/x"}],
  "news": [{"id": 1, "title": "a"}, {"id": 2, "title": "b"}, {"id": 3, "title": "c"}],
  "archives": [
    {"slug": "radio", "version": "1.2", "file": "radio_1.2.zip"},
    {"slug": "radio", "version": "0.9", "file": "../catalogue.json"}
  ]
})";

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix gives each test its own data folder, so tests running side by side do not
    // share files.
    data_ = fs::temp_directory_path() / ("kestravon-service-test-" + std::to_string(std::random_device{}()));
    write_file(data_ / "catalogue.json", kCatalogue);
    write_file(data_ / "logos" / "p.svg", "<svg/>");
    write_file(data_ / "archives" / "radio_1.2.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    set_connection_limits(server_);
    install_routes(server_, default_options(data_));
    // Binding before the listener thread starts means port_ is known, and connections are
    // accepted, as soon as SetUp returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }

  void TearDown() override {
    // stop makes listen_after_bind return in the thread, so the join that follows does not block.
    server_.stop();
    if (thread_.joinable()) thread_.join();
    std::error_code ec;
    fs::remove_all(data_, ec);
  }

  // Sends kAppOrigin as Origin by default; an empty origin sends no Origin header at all.
  httplib::Result get(const std::string& path, const std::string& origin = kAppOrigin) {
    httplib::Client client("127.0.0.1", port_);
    client.set_connection_timeout(5);
    httplib::Headers headers;
    if (!origin.empty()) headers.emplace("Origin", origin);
    return client.Get(path, headers);
  }

  json get_json(const std::string& path) {
    auto reply = get(path);
    EXPECT_TRUE(reply) << path;
    // Returns null on a failed connection so the caller's lookups fail as test errors; a body that
    // is not JSON parses to a discarded value instead of throwing.
    if (!reply) return nullptr;
    EXPECT_EQ(reply->status, 200) << path;
    return json::parse(reply->body, nullptr, false);
  }

  fs::path data_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(ServiceTest, ListsComeInTheirEnvelopes) {
  struct Case {
    const char* path;
    const char* key;
    std::size_t count;
  };
  for (const Case& c :
       {Case{"/api/scripts", "scripts", 3}, Case{"/api/manifests", "manifests", 4},
        Case{"/api/partners", "partners", 1}, Case{"/api/news?limit=2", "news", 2}, Case{"/api/news", "news", 3}}) {
    SCOPED_TRACE(c.path);
    json body = get_json(c.path);
    ASSERT_TRUE(body.contains(c.key));
    EXPECT_EQ(body[c.key].size(), c.count);
  }
  EXPECT_EQ(get_json("/api/agent/version")["version"], "9.0.0");
  EXPECT_EQ(get_json("/api/health")["online"], true);
}

TEST_F(ServiceTest, RegistrationCheckAndScriptManifests) {
  // Of the three names "unknown" matches nothing and "my%20script" arrives decoded with its space,
  // while root_folder changes nothing; the two hits come back in catalogue order.
  json found = get_json("/api/scripts/check?slugs=radio,unknown,my%20script&root_folder=my%20scripts");
  ASSERT_EQ(found["scripts"].size(), 2u);
  EXPECT_EQ(found["scripts"][0]["slug"], "radio");
  EXPECT_EQ(found["scripts"][1]["slug"], "my script");
  EXPECT_EQ(get_json("/api/scripts/check?slugs=")["scripts"].size(), 0u);

  struct Case {
    const char* path;
    std::vector<std::string> versions;
  };
  for (const Case& c :
       {Case{"/api/manifests/radio", {"1.3", "1.2", "1.1"}}, Case{"/api/manifests/radio?bundle_id=5", {"1.2", "1.1"}},
        Case{"/api/manifests/my%20script", {"1.0"}}, Case{"/api/manifests/none", {}}}) {
    SCOPED_TRACE(c.path);
    const json body = get_json(c.path);
    std::vector<std::string> versions;
    for (const json& m : body["manifests"]) versions.push_back(m["version"]);
    EXPECT_EQ(versions, c.versions);
  }
}

TEST_F(ServiceTest, CrossOriginHeadersOnlyForListedOrigins) {
  auto app = get("/api/scripts");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->get_header_value("Access-Control-Allow-Origin"), "kestravon://app");
  EXPECT_EQ(app->get_header_value("Vary"), "Origin");

  // An origin not in the default list still gets the reply, but no permission header.
  auto foreign = get("/api/scripts", "https://evil.example");
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));

  auto missing = get("/api/nothing-here");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The unknown path is answered by the library's own 404, which still passes through the
  // post-routing handler.
  EXPECT_EQ(missing->get_header_value("Access-Control-Allow-Origin"), "kestravon://app");
}

TEST_F(ServiceTest, DownloadsNameTheVersionAndStayInTheArchivesFolder) {
  // No version asked: the script's latest_version 1.2 is served, and the header says so.
  auto latest = get("/api/scripts/radio/download");
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->status, 200);
  EXPECT_EQ(latest->get_header_value("X-Script-Version"), "1.2");
  EXPECT_EQ(latest->body.substr(0, 4), std::string("PK\x05\x06", 4));

  // In order: a version with no archive, the archive whose file name leaves the folder, a script
  // whose latest version has no archive, and an unknown script.
  for (const char* path : {"/api/scripts/radio/download?version=7.7", "/api/scripts/radio/download?version=0.9",
                           "/api/scripts/garage/download", "/api/scripts/nope/download"}) {
    SCOPED_TRACE(path);
    auto reply = get(path);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
  }
}

TEST_F(ServiceTest, LogosOnlyByPlainName) {
  auto logo = get("/api/logo/p.svg");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->status, 200);
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/svg+xml");
  // Whether %2F is decoded before routing or not, the first path reaches no file: either the route
  // does not match or the name is not plain. A leading dot and a file that does not exist are
  // refused too.
  for (const char* path : {"/api/logo/..%2Fcatalogue.json", "/api/logo/.hidden", "/api/logo/missing.png"}) {
    SCOPED_TRACE(path);
    auto reply = get(path);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
  }
}

TEST_F(ServiceTest, BrokenCatalogueIsAServerError) {
  // Overwrites the catalogue after the server started; routes re-read it on each request, so the
  // next one sees the broken file.
  write_file(data_ / "catalogue.json", "{ not json");
  auto reply = get("/api/scripts");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(get_json("/api/health")["online"], true);
}

// A loopback TCP connection to port, or -1.
int connect_to(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// MSG_NOSIGNAL keeps a send on a connection the server already closed from raising SIGPIPE and
// ending the test process; "(void)!" discards the result without a warning.
void send_text(int fd, std::string_view text) { (void)!::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

TEST_F(ServiceTest, SlowClientsDoNotStallOthers) {
  // Sixteen clients that never finish their request head: each sends a byte
  // now and then, well within the read time-out, so none is dropped.
  std::atomic<bool> done{false};
  std::vector<std::thread> slow;
  // Sixteen held connections occupy sixteen of the kWorkers workers, leaving the rest for the
  // timed requests below.
  for (int i = 0; i < 16; ++i) {
    slow.emplace_back([this, &done] {
      const int fd = connect_to(port_);
      if (fd < 0) return;
      // The header block never gets its closing blank line, so the server keeps reading this
      // request.
      send_text(fd, "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
      while (!done) {
        send_text(fd, "X");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ::close(fd);
    });
  }
  // Gives the slow clients time to connect and be taken up by workers before the timed requests
  // start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The page's requests still get answers; a stalled service would leave
  // them waiting past the client's read time-out.
  std::vector<int> statuses;
  for (int i = 0; i < 5; ++i) {
    httplib::Client client("127.0.0.1", port_);
    // Connection and read limits of 3 seconds bound how long the test waits on each request.
    client.set_connection_timeout(3);
    client.set_read_timeout(3);
    auto reply = client.Get("/api/health");
    statuses.push_back(reply ? reply->status : -1);
  }
  done = true;
  for (std::thread& t : slow) t.join();
  EXPECT_EQ(statuses, std::vector<int>(5, 200));
}

TEST_F(ServiceTest, SilentClientIsDisconnected) {
  const int fd = connect_to(port_);
  ASSERT_GE(fd, 0);
  // The request head is left unfinished and nothing more is sent.
  send_text(fd, "GET /api/health HTTP/1.1\r\n");
  // Waits far longer than the service's read time-out; the service closes first.
  timeval wait{kReadTimeoutSeconds * 5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  // It may answer before it closes; what counts is the end of the stream.
  char buf[512];
  ssize_t got = 0;
  // recv returns 0 once the server closes the connection, or -1 if the ten-second receive time-out
  // runs out first; any reply bytes are read and dropped.
  while ((got = ::recv(fd, buf, sizeof buf, 0)) > 0) {
  }
  EXPECT_EQ(got, 0) << "the connection was not closed";
  ::close(fd);
}

TEST_F(ServiceTest, SecondServiceOnThePortInUseFails) {
  httplib::Server second;
  set_connection_limits(second);
  // set_connection_limits sets only SO_REUSEADDR, so binding the port the first server holds
  // fails.
  EXPECT_FALSE(second.bind_to_port("127.0.0.1", port_));
  // The first one still answers.
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Get("/api/health");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST(PlainFileName, AcceptsOnlySimpleNames) {
  struct Case {
    const char* name;
    bool plain;
  };
  for (const Case& c :
       {Case{"acme.png", true}, Case{"a-b_c.1.zip", true}, Case{"", false}, Case{".", false}, Case{"..", false},
        Case{"../x", false}, Case{"a/b", false}, Case{"a\\b", false}, Case{"a b", false}, Case{"%2e%2e", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_plain_file_name(c.name), c.plain);
  }
}

TEST(SampleData, EveryListedArchiveAndLogoExists) {
  // The sample data is found through this environment variable, which the test run must set.
  const char* source = std::getenv("KESTRAVON_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const fs::path data = fs::path(source) / "service" / "sample";
  auto catalogue = load_catalogue(data);
  ASSERT_TRUE(catalogue) << catalogue.error();
  EXPECT_FALSE((*catalogue)["scripts"].empty());
  for (const json& archive : (*catalogue)["archives"]) {
    SCOPED_TRACE(archive.dump());
    // Each listed archive is looked up by its own slug and version, so a listed file name that is
    // not plain fails here as well.
    auto choice =
        archive_for(*catalogue, data, archive["slug"].get<std::string>(), archive["version"].get<std::string>());
    ASSERT_TRUE(choice);
    EXPECT_TRUE(fs::is_regular_file(choice->file));
  }
  for (const json& partner : (*catalogue)["partners"]) {
    const std::string logo = partner.value("logo_url", "");
    if (logo.empty()) continue;
    // Only the last path segment of logo_url names the file in the logos folder: "/logos/p.svg"
    // gives p.svg.
    EXPECT_TRUE(fs::is_regular_file(data / "logos" / logo.substr(logo.rfind('/') + 1))) << logo;
  }
}

}  // namespace
}  // namespace kestravon::service
