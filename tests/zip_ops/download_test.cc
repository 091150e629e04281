// Downloading an update archive from a loopback service into the downloads folder.
#include "zip_ops/download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <expected>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/home_folder.h"
#include "support/canned_http_server.h"
#include "support/file_tree.h"
#include "support/flush_trace.h"
#include "support/http_test_server.h"
#include "support/ordinary_user.h"
#include "support/scoped_env.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

namespace stdfs = std::filesystem;
using test::HttpTestServer;

// Binary mode writes the bytes unchanged; used to plant an earlier archive under a name a download
// will target.
void write_file(const stdfs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Every path under root, relative to it.
std::set<std::string> tree(const stdfs::path& root) {
  std::set<std::string> out;
  // The error_code overloads make a missing root yield an empty set instead of throwing. Iteration
  // stops at the first error.
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    // Folders are listed as well as files, for example "config/Kestravon", so tests also see which
    // folders were made.
    out.insert(it->path().lexically_relative(root).string());
  }
  return out;
}

// While it lives, no file of this process grows past the given size: a write
// beyond it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  // SIGXFSZ is set to be ignored in the initializer, before the limit is lowered, so an oversized
  // write returns EFBIG rather than ending the process.
  explicit FileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    // If the current limit cannot be read, ok_ stays false and the destructor only puts the signal
    // handler back.
    if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
    rlimit small = previous_;
    // Only the soft limit is lowered and the hard limit is kept, so restoring it needs no
    // privilege.
    small.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    if (ok_) setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  // The handler in place before construction; it is restored even when the limit could not be set.
  void (*previous_signal_)(int);
  rlimit previous_{};
  bool ok_ = false;
};

// A service on loopback and a downloads folder inside a scratch folder.
// Every request goes to handler_, which a test may replace between requests.
class DownloadTest : public ::testing::Test {
 protected:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // The downloads folder is not created here. Several tests check that it appears only once a
  // download gets far enough.
  void SetUp() override {
    env_.set("XDG_CONFIG_HOME", (scratch_.path() / "config").string());
    downloads_ = scratch_.path() / "config" / "Kestravon" / "downloads";
    // The default handler reads reported_ and body_ at request time, so tests change those fields
    // instead of replacing the handler.
    handler_ = [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", reported_);
      res.set_content(body_, "application/zip");
    };
    // One route for every path records each request target, exactly as received, before calling
    // handler_. Because handler_ is looked up on each call, replacing it after start takes effect.
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      targets_.push_back(req.target);
      handler_(req, res);
    });
    ASSERT_TRUE(server_.start());
  }

  // The base address the function under test extends with "/scripts/<slug>/download".
  std::string api() const { return server_.origin() + "/api"; }

  test::ScratchDir scratch_;
  test::ScopedEnv env_;
  stdfs::path downloads_;
  HttpTestServer server_;
  Handler handler_;
  std::vector<std::string> targets_;
  // Default reply version, so the default saved name is "<slug>_1.3.zip".
  std::string reported_ = "1.3";
  std::string body_ = "PK\x05\x06 archive bytes";
};

// The request asks for "1.2", but the file name and the result follow the "1.3" the reply reports.
TEST_F(DownloadTest, SavesBodyUnderReportedVersion) {
  const auto got = download_update_zip(api(), "esx_menu", "1.2");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->zip_path, (downloads_ / "esx_menu_1.3.zip").string());
  EXPECT_EQ(got->version, "1.3");
  EXPECT_EQ(got->size_bytes, body_.size());
  EXPECT_EQ(test::read_text(got->zip_path), body_);
  EXPECT_EQ(tree(downloads_), std::set<std::string>{"esx_menu_1.3.zip"});
}

// From the cases, the slug is percent-encoded as one path segment in upper-case hex. "." and ".."
// become %2E forms, so they cannot act as dot segments, while "..a" stays as it is. "%" is itself
// encoded, so "a%2F" becomes "a%252F". The version becomes one query value with space, "&", "="
// and "#" encoded. An empty version still gives "?version=", and nullopt drops the query.
TEST_F(DownloadTest, AddressCarriesSlugAndVersionAsSingleValues) {
  struct Case {
    std::string slug;
    std::optional<std::string> version;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"esx_menu", std::nullopt, "/api/scripts/esx_menu/download"},
      {"esx-menu.v2", "1.2.0_b", "/api/scripts/esx-menu.v2/download?version=1.2.0_b"},
      {"a", "", "/api/scripts/a/download?version="},
      {"my script#1?x", std::nullopt, "/api/scripts/my%20script%231%3Fx/download"},
      {"..", std::nullopt, "/api/scripts/%2E%2E/download"},
      {".", "1", "/api/scripts/%2E/download?version=1"},
      {"..a", "1", "/api/scripts/..a/download?version=1"},
      {"caf\xC3\xA9", "1 & x=2#top", "/api/scripts/caf%C3%A9/download?version=1%20%26%20x%3D2%23top"},
      {"a%2F", "50%", "/api/scripts/a%252F/download?version=50%25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug);
    // Cleared for each case, so exactly one request per download is checked.
    targets_.clear();
    const auto got = download_update_zip(api(), c.slug, c.version);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(targets_.size(), 1u);
    EXPECT_EQ(targets_[0], c.target);
  }
}

// From the cases: a missing header gives "unknown". Outer spaces and tabs are trimmed, and the
// name matches in any letter case. The first of two headers wins, and inner whitespace stays. Any
// control character, DEL or non-ASCII byte gives "unknown". An empty value stays empty and yields
// "hdr_.zip".
TEST_F(DownloadTest, ReportedVersionHeader) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string version;
  };
  const std::vector<Case> cases = {
      {"none", {}, "unknown"},
      {"trimmed", {{"X-Script-Version", " \t1.3 \t"}}, "1.3"},
      {"any letter case", {{"x-sCRIPT-version", "2.0"}}, "2.0"},
      {"first of two", {{"X-Script-Version", "1.0"}, {"X-Script-Version", "2.0"}}, "1.0"},
      {"inner tab and space kept", {{"X-Script-Version", "1.0\t beta"}}, "1.0\t beta"},
      {"control character", {{"X-Script-Version", "1.3\x01"}}, "unknown"},
      {"escape character", {{"X-Script-Version", "\x1b[31m1"}}, "unknown"},
      {"delete character", {{"X-Script-Version", "1.3\x7f"}}, "unknown"},
      {"non-ASCII", {{"X-Script-Version", "v\xC3\xA9"}}, "unknown"},
      {"empty", {{"X-Script-Version", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string slug = "hdr";
    // Replaces the default handler, so reported_ plays no part in these cases.
    handler_ = [&](const httplib::Request&, httplib::Response& res) {
      for (const auto& [name, value] : c.headers) res.set_header(name, value);
      res.set_content("zip", "application/zip");
    };
    const auto got = download_update_zip(api(), slug, std::nullopt);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->version, c.version);
    // The file name follows whatever version was settled on, including "unknown" and the empty
    // one.
    EXPECT_EQ(got->zip_path, (downloads_ / ("hdr_" + c.version + ".zip")).string());
  }
}

TEST_F(DownloadTest, VersionOfAnInterimHeadDoesNotCount) {
  // A 103 interim head carries the version header and the final 200 head does not. Only the final
  // head counts, so the result is "unknown" even though the request asked for 9.9.
  test::CannedHttpServer canned(
      "HTTP/1.1 103 Early Hints\r\nX-Script-Version: 9.9\r\n\r\n"
      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nzip");
  ASSERT_TRUE(canned.ok());
  const auto got = download_update_zip(canned.origin() + "/api", "early", "9.9");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->version, "unknown");
  EXPECT_EQ(test::read_text(downloads_ / "early_unknown.zip"), "zip");
}

// A zero-length body still leaves a regular, empty file.
TEST_F(DownloadTest, EmptyBodySavesEmptyFile) {
  body_.clear();
  const auto got = download_update_zip(api(), "empty", std::nullopt);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size_bytes, 0u);
  EXPECT_TRUE(stdfs::is_regular_file(got->zip_path));
  EXPECT_EQ(stdfs::file_size(got->zip_path), 0u);
}

// The same slug and reply version map to the same name. The second download overwrites the first,
// and no temporary file is left behind.
TEST_F(DownloadTest, SecondDownloadOfSamePairReplacesFile) {
  ASSERT_TRUE(download_update_zip(api(), "twice", "1"));
  body_ = "second, longer body";
  const auto got = download_update_zip(api(), "twice", "1");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(test::read_text(got->zip_path), "second, longer body");
  EXPECT_EQ(tree(downloads_), std::set<std::string>{"twice_1.3.zip"});
}

// The client asks for the identity encoding, yet the reply is gzip-encoded. The decoded 20000
// lines are what is saved, and size_bytes counts those decoded bytes.
TEST_F(DownloadTest, GzipBodyIsSavedDecoded) {
  std::string plain;
  for (int i = 0; i < 20000; ++i) plain += "line " + std::to_string(i) + "\n";
  handler_ = [&](const httplib::Request& req, httplib::Response& res) {
    EXPECT_EQ(req.get_header_value("Accept-Encoding"), "identity");
    res.set_header("Content-Encoding", "gzip");
    res.set_header("X-Script-Version", "9");
    res.set_content(test::gzip_bytes(plain), "application/octet-stream");
  };
  const auto got = download_update_zip(api(), "gz", std::nullopt);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->size_bytes, plain.size());
  EXPECT_EQ(test::read_text(got->zip_path), plain);
}

// Oversized heads and bodies encoded although only the identity encoding was
// asked for: an honest encoded archive arrives whole; a hostile reply fails
// with its own message, leaves the earlier archive as it was and no partial
// file, and never puts the decoded bulk on disk (a file-size limit far below
// it would turn that into a write failure).
TEST_F(DownloadTest, OversizedHeadsAndEncodedBodies) {
  using test::ContentCoding;
  // The exact messages the failing cases must produce.
  const std::string head_too_large = "Download failed: The server's reply head is too large (over 100 KiB)";
  const std::string expands = "Failed to read response: The compressed body expands to more than 100 times its size";
  // A fixed-seed pseudo-random 2 MiB body, so each run serves the same bytes.
  std::string archive(2 << 20, '\0');
  std::uint32_t state = 1;
  for (char& c : archive) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  // 128 MiB of zeros: about 1000 times the compressed size.
  const std::string zeros(1 << 20, '\0');
  // Built once and held by shared_ptr, so every copy of a handler keeps the bytes alive.
  const auto gzip_bomb = std::make_shared<const std::string>(test::encoded_body(zeros, 128, ContentCoding::kGzip));
  const auto deflate_bomb =
      std::make_shared<const std::string>(test::encoded_body(zeros, 128, ContentCoding::kDeflate));
  // An empty encoded body would let the bomb cases pass or fail for the wrong reason.
  ASSERT_FALSE(gzip_bomb->empty());
  ASSERT_FALSE(deflate_bomb->empty());

  // Each handler holds what it serves: the server thread may still be
  // sending a round's body when the next round starts.
  const auto encoded = [](const char* coding, std::shared_ptr<const std::string> body) -> Handler {
    return [coding, body](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", "1.3");
      res.set_header("Content-Encoding", coding);
      res.set_content(*body, "application/zip");
    };
  };
  // For example, 101 header values of 1 KiB each pass 100 KiB of head and fail, while 90 of them
  // stay under the limit and succeed.
  const auto with_headers = [](std::size_t count, std::size_t value_size, std::string body) -> Handler {
    return [=](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", "1.3");
      for (std::size_t i = 0; i < count; ++i)
        res.set_header("X-Pad-" + std::to_string(i), std::string(value_size, 'p'));
      res.set_content(body, "application/zip");
    };
  };
  struct Case {
    const char* name;
    Handler handler;
    std::string error;  // empty: the download succeeds
    std::string saved;  // when it succeeds
  };
  const std::vector<Case> cases = {
      {"one header line of 2 MiB", with_headers(1, 2 << 20, "zip"), head_too_large, ""},
      {"2 MiB of 1 KiB header lines", with_headers(2048, 1024, "zip"), head_too_large, ""},
      {"just over 100 KiB of header lines", with_headers(101, 1024, "zip"), head_too_large, ""},
      {"2 MiB header line after a redirect",
       [](const httplib::Request& req, httplib::Response& res) {
         // The first reply redirects, so the oversized head arrives only in the second reply; the
         // head limit must hold after a redirect too.
         if (!req.path.starts_with("/moved")) return res.set_redirect("/moved");
         res.set_header("X-Pad", std::string(2 << 20, 'p'));
         res.set_content("zip", "application/zip");
       },
       head_too_large, ""},
      {"gzip bomb", encoded("gzip", gzip_bomb), expands, ""},
      {"deflate bomb", encoded("deflate", deflate_bomb), expands, ""},
      {"gzip bomb in chunks",
       [bomb = gzip_bomb](const httplib::Request&, httplib::Response& res) {
         res.set_header("X-Script-Version", "1.3");
         res.set_header("Content-Encoding", "gzip");
         // Sent with chunked transfer in 16 KiB pieces, so the reply has no Content-Length to
         // judge the size by.
         res.set_chunked_content_provider("application/zip", [bomb](size_t offset, httplib::DataSink& sink) {
           // Reaching the end of the encoded bytes ends the chunked body.
           if (offset >= bomb->size()) {
             sink.done();
             return true;
           }
           return sink.write(bomb->data() + offset, std::min<std::size_t>(16 * 1024, bomb->size() - offset));
         });
       },
       expands, ""},
      {"plain archive", with_headers(0, 0, archive), "", archive},
      {"90 KiB of header lines", with_headers(90, 1024, archive), "", archive},
      {"gzip over an archive",
       encoded("gzip", std::make_shared<const std::string>(test::encoded_body(archive, 1, ContentCoding::kGzip))), "",
       archive},
      {"deflate over an archive",
       encoded("deflate", std::make_shared<const std::string>(test::encoded_body(archive, 1, ContentCoding::kDeflate))),
       "", archive},
  };
  stdfs::create_directories(downloads_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round starts from the same earlier archive. A failure must leave it as it is, and a
    // success must replace it.
    write_file(downloads_ / "enc_1.3.zip", "earlier good archive");
    handler_ = c.handler;
    targets_.clear();
    std::expected<DownloadResult, std::string> got;
    {
      // A 64 MiB cap. The bombs decode to 128 MiB, so writing the decoded bulk would turn into a
      // write failure with a different message, while the 2 MiB archive fits. The block ends
      // before the checks, so the limit is lifted.
      const FileSizeLimit limit(64 << 20);
      ASSERT_TRUE(limit.ok());
      got = download_update_zip(api(), "enc", std::nullopt);
    }
    // In every outcome only the one archive name remains: no temporary file is left.
    EXPECT_EQ(tree(downloads_), std::set<std::string>{"enc_1.3.zip"});
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->size_bytes, c.saved.size());
      // EXPECT_TRUE on == avoids printing two 2 MiB strings on a mismatch.
      EXPECT_TRUE(test::read_text(downloads_ / "enc_1.3.zip") == c.saved);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
      EXPECT_EQ(test::read_text(downloads_ / "enc_1.3.zip"), "earlier good archive");
    }
  }
}

// Traced: chain5 leads to /hop/4, then /hop/3 and so on down to /hop/0, which answers, making five
// redirects and a success. chain6 needs six and fails with the client's limit message.
TEST_F(DownloadTest, RedirectsUpToFiveAreFollowed) {
  handler_ = [](const httplib::Request& req, httplib::Response& res) {
    // /api/scripts/chainN/download -> /hop/N-1 -> ... -> /hop/0, which answers: N redirects.
    int next = 0;
    if (req.path.starts_with("/hop/")) {
      const int at = std::stoi(req.path.substr(5));
      if (at == 0) {
        res.set_header("X-Script-Version", "final");
        return res.set_content("end of chain", "application/zip");
      }
      next = at - 1;
    } else {
      // The digit after "/api/scripts/chain" gives N; only single-digit counts work.
      next = req.path[std::string_view("/api/scripts/chain").size()] - '0' - 1;
    }
    res.set_redirect("/hop/" + std::to_string(next), 307);
  };
  const auto five = download_update_zip(api(), "chain5", std::nullopt);
  ASSERT_TRUE(five) << five.error();
  EXPECT_EQ(five->version, "final");
  EXPECT_EQ(test::read_text(five->zip_path), "end of chain");

  const auto six = download_update_zip(api(), "chain6", std::nullopt);
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error(), "Download failed: Maximum (5) redirects followed");
}

// Each reply first redirects to /status/<code>, so the client's message names the redirected
// address. 404, 500 and 403 are reported by the client. 204, 304 and 202 are not errors to the
// client but are still refused, with the function's own message.
TEST_F(DownloadTest, StatusFailuresTouchNothing) {
  struct Case {
    int status;
    std::string message;  // empty: the client's failure, which names address and status
  };
  const std::vector<Case> cases = {
      {404, ""},
      {500, ""},
      {403, ""},
      {204, "Server returned status 204"},
      {304, "Server returned status 304"},
      {202, "Server returned status 202"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string code = std::to_string(c.status);
    handler_ = [&](const httplib::Request& req, httplib::Response& res) {
      if (!req.path.starts_with("/status/")) return res.set_redirect("/status/" + code);
      res.status = c.status;
      // 204 and 304 replies carry no body.
      if (c.status != 204 && c.status != 304) res.set_content("no", "text/plain");
    };
    const auto got = download_update_zip(api(), "s", "1");
    ASSERT_FALSE(got);
    if (c.message.empty()) {
      EXPECT_EQ(got.error(), "Download failed: HTTP status " + code + " for " + server_.origin() + "/status/" + code);
    } else {
      EXPECT_EQ(got.error(), c.message);
    }
    // No configuration folder shows that nothing on disk is made before a successful status.
    EXPECT_FALSE(stdfs::exists(scratch_.path() / "config"));
  }
}

TEST_F(DownloadTest, TransportFailures) {
  // A port nobody listens on: bind one, then let it go.
  std::string closed_origin;
  {
    // Started and then destroyed at the end of the block, so its port is normally closed by the
    // time of the request.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    closed_origin = gone.origin();
  }
  const auto refused = download_update_zip(closed_origin + "/api", "x", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Download failed: ")) << refused.error();

  auto tls = HttpTestServer::with_self_signed_tls(scratch_.path());
  // Building a self-signed server needs the openssl tool; without it the helper returns nothing or
  // a server that is not ok.
  ASSERT_TRUE(tls && tls->ok()) << "needs the openssl tool";
  bool served = false;
  tls->server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    served = true;
    res.set_content("zip", "application/zip");
  });
  ASSERT_TRUE(tls->start());
  const auto untrusted = download_update_zip(tls->origin() + "/api", "x", std::nullopt);
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("Download failed: ")) << untrusted.error();
  EXPECT_NE(untrusted.error().find("certificate"), std::string::npos) << untrusted.error();
  // The handler never runs: certificate verification fails before any request is sent.
  EXPECT_FALSE(served);
  EXPECT_FALSE(stdfs::exists(scratch_.path() / "config"));
}

// Slugs or reported versions holding "/", "\\", a ".." part, a drive-like colon or a NUL make the
// composed name not plain. The download is refused before any file exists, although the downloads
// folder has already been made. The message quotes the composed "<slug>_<version>.zip".
TEST_F(DownloadTest, NameThatIsNotPlainIsRefusedBeforeAnyFile) {
  struct Case {
    std::string slug;
    std::string reported;
  };
  const std::vector<Case> cases = {
      {"../escape", "1"}, {"a\\b", "1"},  {"c:", "1"},  {"ok", "../../x"},
      {"ok", "1/2"},      {"ok", "1\\2"}, {"ok", "C:"}, {std::string("nul\0x", 5), "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slug + " " + c.reported);
    reported_ = c.reported;
    const auto got = download_update_zip(api(), c.slug, std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(),
              "Cannot save the download as \"" + c.slug + "_" + c.reported + ".zip\": not a plain file name");
    EXPECT_EQ(tree(scratch_.path()),
              (std::set<std::string>{"config", "config/Kestravon", "config/Kestravon/downloads"}));
  }
}

TEST_F(DownloadTest, OddButPlainNamesStayInsideDownloads) {
  // ".." and "." become ordinary names once "_1.3.zip" is appended, for example ".._1.3.zip".
  // Spaces and "#" are fine in a file name.
  for (const std::string slug : {"..", "my script #2", "."}) {
    SCOPED_TRACE(slug);
    const auto got = download_update_zip(api(), slug, std::nullopt);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->zip_path, (downloads_ / (slug + "_1.3.zip")).string());
    EXPECT_EQ(test::read_text(got->zip_path), body_);
  }
  EXPECT_EQ(tree(scratch_.path() / "config"),
            (std::set<std::string>{"Kestravon", "Kestravon/downloads", "Kestravon/downloads/.._1.3.zip",
                                   "Kestravon/downloads/my script #2_1.3.zip", "Kestravon/downloads/._1.3.zip"}));
}

// A reported version that makes the name longer than the folder's file
// system takes is refused before the body: the service gets to send no more
// than the connection holds, and no file is left. One byte less is saved.
TEST_F(DownloadTest, NameTooLongForTheFolderIsRefusedBeforeTheBody) {
  // A 64 MiB body offered in 64 KiB chunks.
  constexpr std::size_t kBody = 64u << 20, kChunk = 64u << 10;
  // The longest file name the scratch folder's file system takes. With 255, fits is 255 - 9 = 246,
  // so a version of 247 characters is refused and 246 is saved.
  const long longest = ::pathconf(scratch_.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 16);
  // "long_" + version + ".zip"
  const std::size_t fits = static_cast<std::size_t>(longest) - std::string("long_.zip").size();
  // 250 is judged against fits like the other lengths, so it lands on either side depending on the
  // file system.
  for (const std::size_t length : {fits + 1, std::size_t{250}, fits}) {
    SCOPED_TRACE(length);
    // Shared pointers keep the counter and the promise alive for the server thread, even after
    // this round's handler is replaced.
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    auto done = std::make_shared<std::promise<void>>();
    handler_ = [&, sent, done](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", std::string(length, 'v'));
      res.set_content_provider(
          kBody, "application/zip",
          [sent](size_t, size_t, httplib::DataSink& sink) {
            const std::string chunk(kChunk, 'z');
            if (!sink.write(chunk.data(), chunk.size())) return false;
            *sent += chunk.size();
            return true;
          },
          [done](bool) { done->set_value(); });
    };
    const auto got = download_update_zip(api(), "long", std::nullopt);
    done->get_future().wait();
    if (length <= fits) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->size_bytes, kBody);
      EXPECT_EQ(tree(downloads_), std::set<std::string>{"long_" + std::string(length, 'v') + ".zip"});
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "Failed to create file: File name too long");
    // Under a quarter of the body sent shows the name was refused without reading the body.
    EXPECT_LT(sent->load(), kBody / 4);
    EXPECT_EQ(tree(downloads_), std::set<std::string>{});
  }
}

TEST_F(DownloadTest, BodyCutOffKeepsEarlierArchive) {
  stdfs::create_directories(downloads_);
  write_file(downloads_ / "cut_1.3.zip", "earlier good archive");
  // 0 hangs up before any body byte; 70000 hangs up partway through the 200000 bytes promised.
  for (const std::size_t sent : {std::size_t{0}, std::size_t{70000}}) {
    SCOPED_TRACE(sent);
    // By value: the server thread may still be in the previous round's body.
    handler_ = [sent](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", "1.3");
      res.set_content_provider(200000, "application/zip", [sent](size_t offset, size_t, httplib::DataSink& sink) {
        // Returning false makes the server drop the connection.
        if (offset >= sent) return false;  // hang up mid-body
        const std::string chunk(sent - offset, 'z');
        return sink.write(chunk.data(), chunk.size());
      });
    };
    const auto got = download_update_zip(api(), "cut", std::nullopt);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("Failed to read response: ")) << got.error();
    EXPECT_EQ(test::read_text(downloads_ / "cut_1.3.zip"), "earlier good archive");
    EXPECT_EQ(tree(downloads_), std::set<std::string>{"cut_1.3.zip"});
  }
}

// At the halfway offset the provider polls the folder, up to 400 times 5 ms, for a file already
// holding the first half. This shows the body is written as it arrives, and under which name.
TEST_F(DownloadTest, BodyIsStreamedToHiddenFileThenRenamed) {
  constexpr std::size_t kHalf = 1 << 20;
  std::vector<std::pair<std::string, std::uintmax_t>> seen_mid_body;
  handler_ = [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Script-Version", "2");
    res.set_content_provider(2 * kHalf, "application/zip", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == kHalf) {
        // Wait until the first half is on disk before sending the rest.
        for (int i = 0; i < 400 && seen_mid_body.empty(); ++i) {
          std::error_code ec;
          for (const auto& entry : stdfs::directory_iterator(downloads_, ec)) {
            if (entry.file_size(ec) >= kHalf) seen_mid_body.emplace_back(entry.path().filename(), entry.file_size(ec));
          }
          if (seen_mid_body.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      const std::string half(kHalf, offset == 0 ? 'a' : 'b');
      return sink.write(half.data(), half.size());
    });
  };
  // Records flushes under the scratch folder as lines such as "file <path>" and "folder <path>".
  const test::FlushTrace trace(scratch_.path());
  const auto got = download_update_zip(api(), "stream", std::nullopt);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(seen_mid_body.size(), 1u) << "first half never reached the disk";
  // On disk before it takes its name, and the name after.
  const std::vector<std::string> flushed = trace.lines();
  // Two flushes in this order: the temporary file's data, then the folder after the rename.
  ASSERT_EQ(flushed.size(), 2u);
  EXPECT_EQ(flushed[0], "file " + (downloads_ / seen_mid_body[0].first).string());
  EXPECT_EQ(flushed[1], "folder " + downloads_.string());
  EXPECT_TRUE(seen_mid_body[0].first.starts_with(".kestravon-tmp-")) << seen_mid_body[0].first;
  // The hidden prefix followed by 16 more characters.
  EXPECT_EQ(seen_mid_body[0].first.size(), std::string(".kestravon-tmp-").size() + 16) << seen_mid_body[0].first;
  EXPECT_EQ(got->size_bytes, 2 * kHalf);
  EXPECT_EQ(tree(downloads_), std::set<std::string>{"stream_2.zip"});
}

// A loopback port whose connections are accepted by the system and never
// answered: the listener is never read.
class SilentListener {
 public:
  // Binding port 0 lets the system pick a free port, which getsockname reads back. The system
  // completes connections up to the backlog while nothing accepts or reads them. If any step
  // fails, port_ stays 0 and ok() is false.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] bool ok() const { return port_ != 0; }
  [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Every request ends: a service that never answers, one that trickles its
// body below the stall limit, and one that keeps sending past the limit of
// the whole request each end in "Download failed: " with curl's account of
// it, leave no partial file and keep an earlier archive of the same name.
// The limits are the test builds' short ones, so the time spent is theirs.
TEST_F(DownloadTest, StalledAndEndlessRepliesEnd) {
  SilentListener silent;
  ASSERT_TRUE(silent.ok());
  const auto body_in_pieces = [](std::size_t piece, int pause_ms) -> Handler {
    return [=](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", "1.3");
      res.set_chunked_content_provider("application/zip", [=](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        const std::string bytes(piece, 'z');
        return sink.write(bytes.data(), bytes.size());
      });
    };
  };
  struct Case {
    const char* name;
    bool silent;  // the service never answers; else handler serves
    Handler handler;
    // Values for the test-build environment variables; nullptr leaves the variable unset.
    const char* timeout_ms;     // the whole request's limit
    const char* stall_seconds;  // below 1 KiB/s for this long
    const char* what;           // in curl's text
  };
  // Each case sets one limit. "timed out" and "too slow" tell apart curl's whole-request timeout
  // and its low-speed abort.
  const std::vector<Case> cases = {
      {"never answers, whole-request limit", true, nullptr, "300", nullptr, "timed out"},
      {"never answers, stall limit", true, nullptr, nullptr, "1", "too slow"},
      {"trickles one byte at a time", false, body_in_pieces(1, 50), nullptr, "1", "too slow"},
      {"sends steadily past the limit", false, body_in_pieces(8192, 20), "700", nullptr, "timed out"},
  };
  stdfs::create_directories(downloads_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(downloads_ / "slow_1.3.zip", "earlier good archive");
    // A fresh ScopedEnv per case sets one limit and leaves the other unset.
    test::ScopedEnv limits;
    limits.set("KESTRAVON_TEST_HTTP_TIMEOUT_MS",
               c.timeout_ms ? std::optional<std::string>(c.timeout_ms) : std::nullopt);
    limits.set("KESTRAVON_TEST_HTTP_STALL_SECONDS",
               c.stall_seconds ? std::optional<std::string>(c.stall_seconds) : std::nullopt);
    // The silent cases have no handler and leave handler_ as it is; their request goes to the
    // listener, not the server.
    if (c.handler) handler_ = c.handler;
    const auto got = download_update_zip((c.silent ? silent.origin() : server_.origin()) + "/api", "slow", "1.3");
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("Download failed: ")) << got.error();
    EXPECT_NE(got.error().find(c.what), std::string::npos) << got.error();
    EXPECT_EQ(test::read_text(downloads_ / "slow_1.3.zip"), "earlier good archive");
    EXPECT_EQ(tree(downloads_), std::set<std::string>{"slow_1.3.zip"});
  }
}

// A 4096-byte file-size cap against a 1 MiB body: the write fails with EFBIG, which reads as "File
// too large".
TEST_F(DownloadTest, WriteFailureKeepsEarlierArchive) {
  stdfs::create_directories(downloads_);
  write_file(downloads_ / "big_1.3.zip", "earlier good archive");
  body_.assign(1 << 20, 'b');
  std::expected<DownloadResult, std::string> got;
  {
    const FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    got = download_update_zip(api(), "big", std::nullopt);
  }

  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "Failed to write file: File too large");
  EXPECT_EQ(test::read_text(downloads_ / "big_1.3.zip"), "earlier good archive");
  EXPECT_EQ(tree(downloads_), std::set<std::string>{"big_1.3.zip"});
}

TEST_F(DownloadTest, FolderAndFileCreationFailures) {
  // The configuration folder is a file: the downloads folder cannot be made.
  write_file(scratch_.path() / "config", "not a folder");
  const auto no_dir = download_update_zip(api(), "x", std::nullopt);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error(), "Failed to create download dir: Not a directory");
  // Removed so the next parts can create the folder.
  stdfs::remove(scratch_.path() / "config");

  // A folder holds the archive's name: it stays as it was.
  stdfs::create_directories(downloads_ / "x_1.3.zip" / "inside");
  const auto on_folder = download_update_zip(api(), "x", std::nullopt);
  ASSERT_FALSE(on_folder);
  EXPECT_TRUE(on_folder.error().starts_with("Failed to create file: ")) << on_folder.error();
  EXPECT_TRUE(stdfs::is_directory(downloads_ / "x_1.3.zip" / "inside"));
  EXPECT_EQ(tree(downloads_), (std::set<std::string>{"x_1.3.zip", "x_1.3.zip/inside"}));

  // A downloads folder that refuses new files.
  stdfs::remove_all(downloads_);
  stdfs::create_directories(downloads_);
  // Owner read and search only: listing works, but creating files does not.
  stdfs::permissions(downloads_, stdfs::perms::owner_read | stdfs::perms::owner_exec);
  const auto read_only = download_update_zip(api(), "x", std::nullopt);
  // Full permissions are restored before any assertion, so the scratch folder can still be removed
  // if an assertion fails.
  stdfs::permissions(downloads_, stdfs::perms::owner_all);
  // Root passes permission checks, so the refusal is checked only for other users.
  if (::geteuid() != 0) {
    ASSERT_FALSE(read_only);
    EXPECT_EQ(read_only.error(), "Failed to create file: Permission denied");
  }
}

// Without a home to hold the downloads folder nothing lands in the current folder.
// The server starts in the child: a fork copies only the thread that calls
// it, and the child must find no lock (the allocator's, say) held by a
// server thread of the parent's.
TEST(DownloadWithoutHome, TheDownloadFailsAndWritesNothing) {
  test::ScratchDir scratch;
  test::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  const stdfs::path cwd = scratch.path() / "cwd";
  stdfs::create_directories(cwd);
  const auto previous = stdfs::current_path();
  // Runs the body as an account that has no password-database entry, and returns false when that
  // is not possible. With both variables unset and no entry there is no home, so the download
  // fails with kNoHomeFolder.
  const bool ran = test::as_account_without_entry(scratch.path(), [&] {
    // The working directory is moved to an empty folder, so any fallback to a relative path would
    // leave a file there.
    stdfs::current_path(cwd);
    HttpTestServer server;
    server.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Script-Version", "1.3");
      res.set_content("PK\x05\x06 archive bytes", "application/zip");
    });
    ASSERT_TRUE(server.start());
    const auto got = download_update_zip(server.origin() + "/api", "rel", std::nullopt);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), kNoHomeFolder);
    EXPECT_TRUE(stdfs::is_empty(cwd));
  });
  // The working directory is put back before the skip check can end the test.
  stdfs::current_path(previous);
  if (!ran) GTEST_SKIP() << "only root can take the ids of an account without a password entry";
}

}  // namespace
}  // namespace kestravon
