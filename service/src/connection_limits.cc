#include "connection_limits.h"

namespace kestravon::service {

void set_connection_limits(httplib::Server& server) {
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kWriteTimeoutSeconds, 0);
  server.set_keep_alive_timeout(kKeepAliveSeconds);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
}

}  // namespace kestravon::service
