// The name and version lines of a resource manifest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestravon {

struct ManifestFields {
  std::optional<std::string> name;     // from a line `name '...'` or `resource_name '...'`
  std::optional<std::string> version;  // from a line `version '...'`
};

// The values of the first name line and the first version line of a manifest.
// Keys must start their line; white space (any Unicode space, line breaks too)
// separates key and value, and either quote mark opens or closes the value.
// text must be valid UTF-8. The expressions are built for each call.
[[nodiscard]] ManifestFields read_manifest_fields(std::string_view text);

}  // namespace kestravon
