#include "zip_ops/download.h"

#include "lib/not_built.h"

namespace kestravon {

std::expected<DownloadResult, std::string> download_update_zip(const std::string&, const std::string&,
                                                               const std::optional<std::string>&) {
  return std::unexpected(not_built("download_update"));
}

std::uint32_t cleanup_downloads() { return 0; }

}  // namespace kestravon
