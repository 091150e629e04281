// The HTTP client against loopback servers: what reaches the sink, and how
// each kind of failure is reported.
#include "platform/http/http_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/canned_http_server.h"
#include "support/http_test_server.h"
#include "support/scratch_dir.h"

namespace kestravon {
namespace {

using test::HttpTestServer;
using Kind = HttpFailure::Kind;

// Records what the client delivers; can refuse the head or the body.
class RecordingSink final : public HttpSink {
 public:
  // The head is recorded before the refusal check, so a refused head still counts in heads. The
  // returned text becomes the failure text the client reports.
  std::expected<void, std::string> on_head(const HttpHead& head) override {
    heads.push_back(head);
    if (refuse_head) return std::unexpected(std::string("head refused"));
    return {};
  }
  // Each chunk's size is recorded before the refusal check. With refuse_body_after set to 1, the
  // first non-empty chunk is recorded and then refused, so exactly one chunk is seen.
  std::expected<void, std::string> on_body(std::string_view bytes) override {
    EXPECT_EQ(heads.size(), 1u) << "body before head";
    chunks.push_back(bytes.size());
    body += bytes;
    if (refuse_body_after && body.size() >= *refuse_body_after) return std::unexpected(std::string("body refused"));
    return {};
  }

  bool refuse_head = false;
  // Empty means the body is never refused.
  std::optional<std::size_t> refuse_body_after;
  std::vector<HttpHead> heads;
  // Sizes of the delivered chunks in order; the large-body test bounds each one at 256 KiB.
  std::vector<std::size_t> chunks;
  std::string body;
};

class HttpClientTest : public ::testing::Test {
 protected:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  void SetUp() override {
    // A single catch-all route logs each request and then calls handler_. Each test sets handler_
    // before its request and can inspect requests_ afterwards, redirect hops included.
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      requests_.push_back(req);
      handler_(req, res);
    });
    ASSERT_TRUE(server_.start());
  }

  // Joins the server's origin with a path that begins with a slash.
  std::string url(const std::string& path) const { return server_.origin() + path; }

  HttpTestServer server_;
  Handler handler_;
  std::vector<httplib::Request> requests_;
};

TEST_F(HttpClientTest, DeliversFinalHeadOnceThenWholeBodyInBoundedChunks) {
  // An 8 MiB body. 251 does not divide any power-of-two chunk size, so a chunk that was dropped,
  // repeated or reordered shifts the pattern and breaks the comparison.
  std::string big(8 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  handler_ = [&](const httplib::Request& req, httplib::Response& res) {
    // The first hop answers with a redirect carrying its own header; only the final response's
    // head may reach the sink.
    if (req.path == "/start") {
      res.set_header("X-Hop", "1");
      return res.set_redirect("/end");
    }
    // Two headers differing only in case, the first padded with spaces and a tab. The lookup by a
    // third spelling must ignore case and give the trimmed first value.
    res.set_header("X-Final", "  yes \t");
    res.set_header("x-final", "second");
    res.set_content(big, "application/octet-stream");
  };
  RecordingSink sink;
  ASSERT_TRUE(http_get(url("/start"), sink));
  ASSERT_EQ(sink.heads.size(), 1u);
  EXPECT_EQ(sink.heads[0].status, 200);
  EXPECT_EQ(sink.heads[0].header("X-FINAL"), "yes");
  // X-Hop was sent only on the redirect, so its absence shows redirect heads are not merged into
  // the final one.
  EXPECT_FALSE(sink.heads[0].header("X-Hop"));
  EXPECT_TRUE(sink.body == big);
  // 8 MiB in chunks of at most 256 KiB needs at least 32 chunks. Requiring more than 8 is a loose
  // floor that still rules out a single whole-body delivery.
  EXPECT_GT(sink.chunks.size(), 8u);
  for (const auto n : sink.chunks) EXPECT_LE(n, 256u * 1024u);

  ASSERT_EQ(requests_.size(), 2u);
  // requests_[1] is the final hop. The client asks for identity encoding, yet gzip is still
  // decoded when a server sends it anyway, as the next test shows.
  EXPECT_EQ(requests_[1].get_header_value("Accept-Encoding"), "identity");
  EXPECT_TRUE(requests_[1].get_header_value("User-Agent").starts_with("Kestravon/"));
}

TEST_F(HttpClientTest, EmptyBodiesStillDeliverTheHead) {
  // None of the three statuses carries a body here. Each must still give exactly one head and no
  // body calls.
  for (const int status : {200, 204, 304}) {
    SCOPED_TRACE(status);
    handler_ = [&](const httplib::Request&, httplib::Response& res) { res.status = status; };
    RecordingSink sink;
    ASSERT_TRUE(http_get(url("/empty"), sink));
    ASSERT_EQ(sink.heads.size(), 1u);
    EXPECT_EQ(sink.heads[0].status, status);
    EXPECT_TRUE(sink.chunks.empty());
  }
}

TEST_F(HttpClientTest, GzipBodyIsDecoded) {
  // 300000 identical bytes compress well, so this checks that a gzip body is delivered decoded and
  // whole.
  const std::string plain(300000, 'g');
  handler_ = [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(test::gzip_bytes(plain), "application/octet-stream");
  };
  RecordingSink sink;
  ASSERT_TRUE(http_get(url("/gz"), sink));
  EXPECT_TRUE(sink.body == plain);
}

TEST_F(HttpClientTest, FailuresAndTheirKinds) {
  struct Case {
    const char* name;
    Handler handler;
    Kind kind;
    std::string text;  // empty: only the kind is checked
    // How many heads reached the sink before the failure: 0 for status and redirect errors, 1 for
    // failures within the body.
    std::size_t heads;
  };
  const std::string origin = server_.origin();
  const std::vector<Case> cases = {
      {"status 404 with a body",
       [](const httplib::Request&, httplib::Response& res) {
         res.status = 404;
         res.set_content("missing", "text/plain");
       },
       Kind::kRequest, "HTTP status 404 for " + origin + "/f", 0},
      {"status 500 empty", [](const httplib::Request&, httplib::Response& res) { res.status = 500; }, Kind::kRequest,
       "HTTP status 500 for " + origin + "/f", 0},
      {"status 404 after a redirect names the address that answered",
       [](const httplib::Request& req, httplib::Response& res) {
         // The first hop redirects. The expected text names /gone, the address that returned the
         // 404, not /f.
         if (req.path == "/f") return res.set_redirect("/gone");
         res.status = 404;
       },
       Kind::kRequest, "HTTP status 404 for " + origin + "/gone", 0},
      {"endless redirects", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/f"); },
       Kind::kRequest, "Maximum (5) redirects followed", 0},
      {"redirect to a file address",
       [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); }, Kind::kRequest,
       "", 0},
      {"cut before the first body byte",
       [](const httplib::Request&, httplib::Response& res) {
         // The provider promises 100 bytes but writes none and returns false, so the transfer ends
         // with all 100 bytes missing.
         res.set_content_provider(100, "application/zip", [](size_t, size_t, httplib::DataSink&) { return false; });
       },
       Kind::kBody, "transfer closed with 100 bytes remaining to read", 1},
      {"cut mid-body",
       [](const httplib::Request&, httplib::Response& res) {
         // Writes 10 bytes at offset 0 and fails on the next call, leaving 100 − 10 = 90 bytes
         // unread, the number the expected text gives.
         res.set_content_provider(100, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
           return offset == 0 && sink.write("0123456789", 10);
         });
       },
       Kind::kBody, "transfer closed with 90 bytes remaining to read", 1},
      {"damaged gzip",
       [](const httplib::Request&, httplib::Response& res) {
         res.set_header("Content-Encoding", "gzip");
         res.set_content("this is not gzip at all", "application/octet-stream");
       },
       Kind::kBody, "", 1},
  };
  // handler_ is replaced for each case; requests_ keeps growing across cases but is not checked in
  // this test.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handler_ = c.handler;
    RecordingSink sink;
    const auto got = http_get(url("/f"), sink);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, c.kind) << got.error().text;
    if (!c.text.empty()) {
      EXPECT_EQ(got.error().text, c.text);
    }
    // Even when only the kind is compared, every failure must carry some text.
    EXPECT_FALSE(got.error().text.empty());
    EXPECT_EQ(sink.heads.size(), c.heads);
  }
}

TEST_F(HttpClientTest, SinkRefusalStopsTheTransferWithItsText) {
  handler_ = [](const httplib::Request&, httplib::Response& res) {
    // A 4 MiB body, so the transfer is far from done when the sink refuses.
    res.set_content(std::string(4 << 20, 'x'), "application/zip");
  };
  RecordingSink at_head;
  at_head.refuse_head = true;
  auto got = http_get(url("/r"), at_head);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::kSink);
  EXPECT_EQ(got.error().text, "head refused");
  // A refused head stops the transfer before any body bytes are delivered.
  EXPECT_TRUE(at_head.chunks.empty());

  RecordingSink in_body;
  in_body.refuse_body_after = 1;
  got = http_get(url("/r"), in_body);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::kSink);
  EXPECT_EQ(got.error().text, "body refused");
  // One recorded chunk shows the transfer stopped at the first refusal.
  EXPECT_EQ(in_body.chunks.size(), 1u);
}

TEST(HttpClient, RepliesOfUnusualShape) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // one per connection
    bool ok;
    Kind kind;  // when not ok
    std::size_t heads;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"interim heads are skipped",
       {"HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 103 Early Hints\r\nX-Interim: 2\r\n\r\n"
        "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nok"},
       true,
       Kind::kRequest,
       1,
       "ok"},
      {"body ended by closing the connection",
       {"HTTP/1.0 200 OK\r\nX-A:1\r\n\r\nclose-delimited"},
       true,
       Kind::kRequest,
       1,
       "close-delimited"},
      {"trailers are not headers",
       {"HTTP/1.1 200 OK\r\nX-A: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\nX-Interim: late\r\n\r\n"},
       true,
       Kind::kRequest,
       1,
       "ok"},
      {"head, then the connection closes",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"},
       false,
       Kind::kBody,
       1,
       ""},
      {"head cut short", {"HTTP/1.1 200 OK\r\nContent-Len"}, false, Kind::kRequest, 0, ""},
      {"not HTTP at all", {"hello there\r\n\r\n"}, false, Kind::kRequest, 0, ""},
      {"redirect, then a head cut short",
       {"HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Le"},
       false,
       Kind::kRequest,
       0,
       ""},
      {"redirect, then the body",
       {"HTTP/1.1 302 Found\r\nX-Interim: 1\r\nLocation: /next\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
        "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\nok"},
       true,
       Kind::kRequest,
       1,
       "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Serves the canned replies in order, one per connection, so the redirect cases need two.
    test::CannedHttpServer server(c.replies);
    ASSERT_TRUE(server.ok());
    RecordingSink sink;
    const auto got = http_get(server.origin() + "/x", sink);
    // On a mismatch the error text is printed to show why the call failed.
    ASSERT_EQ(got.has_value(), c.ok) << (got ? "" : got.error().text);
    if (!got) {
      EXPECT_EQ(got.error().kind, c.kind) << got.error().text;
    }
    // ASSERT here guards the sink.heads[0] reads below.
    ASSERT_EQ(sink.heads.size(), c.heads);
    EXPECT_EQ(sink.body, c.body);
    if (c.ok) {
      // Every ok case ends in a 200 with X-A: 1. X-Interim, whether sent on an interim head, a
      // redirect or a trailer, must never appear on the delivered head.
      EXPECT_EQ(sink.heads[0].status, 200);
      EXPECT_EQ(sink.heads[0].header("X-A"), "1");
      EXPECT_FALSE(sink.heads[0].header("X-Interim"));
    }
  }
}

TEST(HttpClient, UnreachableAndUntrustedServersAreRequestFailures) {
  std::string closed;
  {
    // The server goes out of scope at the brace, so its origin should have nothing listening and
    // the request fails to connect.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    closed = gone.origin();
  }
  RecordingSink sink;
  auto got = http_get(closed + "/x", sink);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::kRequest);

  test::ScratchDir scratch;
  auto tls = HttpTestServer::with_self_signed_tls(scratch.path());
  // The key and certificate are written under the scratch folder; an empty result or a server that
  // is not ok stops the test.
  ASSERT_TRUE(tls && tls->ok()) << "needs the openssl tool";
  tls->server().Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  ASSERT_TRUE(tls->start());
  got = http_get(tls->origin() + "/x", sink);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::kRequest);
  // The certificate check fails and its text comes back unchanged, still as a request failure.
  EXPECT_EQ(got.error().text, "SSL certificate problem: self-signed certificate");
  // The same sink is reused for all three calls; no call gets as far as a head.
  EXPECT_TRUE(sink.heads.empty());

  // Text that is not a URL is reported as a request failure, not thrown.
  got = http_get("not a url at all", sink);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, Kind::kRequest);
}

}  // namespace
}  // namespace kestravon
