// The scripts the shell puts into the page. The bridge's message handler and
// the relay live in an isolated script world that the page's own scripts
// cannot see; the page world gets only window.__KESTRAVON__, which talks to
// the relay through DOM events carrying text.
#pragma once

#include <string>
#include <string_view>

namespace kestravon::scripts {

// The isolated world that holds the message handler.
inline constexpr char kWorld[] = "kestravon-shell";
// The message handler's name inside that world.
inline constexpr char kHandler[] = "kestravon";

// Isolated world, top frame of kestravon://app only: passes requests to the
// handler and answers back.
extern const char kRelay[];
// Page world, top frame of kestravon://app only: defines window.__KESTRAVON__,
// whose `facts` are `facts_json` (a JSON object of ASCII text, page_facts_json).
std::string page_binding(std::string_view facts_json);
// Isolated world, every frame of kestravon://app: hands qualifying link
// clicks to the opener.
extern const char kLinkInterception[];

// JavaScript (for the isolated world) that delivers one drag-and-drop event,
// given as JSON text, to the page's listeners.
std::string_view drag_drop_dispatch_prefix();
std::string_view drag_drop_dispatch_suffix();

}  // namespace kestravon::scripts
