// How long the service waits on a client, and how many it serves at once: a
// client that sends its request slowly, or not at all, holds one worker for a
// short while only, and enough workers remain for the page's own requests.
#pragma once

#include <httplib.h>

namespace kestravon::service {

// Seconds a read may wait for the client's next bytes, and an idle kept-alive
// connection for its next request.
inline constexpr int kReadTimeoutSeconds = 2;
inline constexpr int kKeepAliveSeconds = 2;
inline constexpr int kWriteTimeoutSeconds = 5;
// Connections served at once; more wait for a free worker.
inline constexpr int kWorkers = 64;

// Applies the limits above to server, and keeps its port its own: a second
// service started on a port in use fails instead of sharing it. Call before
// it binds.
void set_connection_limits(httplib::Server& server);

}  // namespace kestravon::service
