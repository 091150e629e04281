// Benchmark hooks, present only in test builds (KESTRAVON_ALLOW_AUTOMATION):
//   KESTRAVON_EXIT_AFTER_FIRST_RENDER=1  print "first-render root-elements=N"
//                                        once the page has painted, then quit;
//   KESTRAVON_BENCH_ROUNDTRIP=N          time N get_config calls from the page,
//                                        print them as one JSON line, then quit.
#pragma once

#include <webkit2/webkit2.h>

namespace kestravon {

#ifdef KESTRAVON_ALLOW_AUTOMATION
void install_bench_hooks(WebKitWebView* view);
#endif

}  // namespace kestravon
