// Facts of this machine that the page shows but cannot find out itself and
// that no command answers. The shell hands them to the page once, at start,
// with its binding (window.__KESTRAVON__.facts).
#pragma once

#include <string>

namespace kestravon {

// The facts as a JSON object of ASCII text (non-ASCII characters escaped, so
// it can stand in a script as it is):
// - "defaultBackupFolder": the absolute folder the backup store uses while no
//   backup folder is chosen, as the settings folder is found now;
// - "homeFolder": the user's home folder ($HOME when it is absolute UTF-8
//   text), or "" when there is none, so the page can write paths under it
//   with "~".
std::string page_facts_json();

}  // namespace kestravon
