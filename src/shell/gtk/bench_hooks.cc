// Benchmark hooks of test builds: the start-up and round-trip benchmarks
// (bench/) ask the program itself when the page has rendered and how long
// its commands take, with environment variables the shipped program ignores.
#include "shell/gtk/bench_hooks.h"

#ifdef KESTRAVON_ALLOW_AUTOMATION

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestravon {
namespace {

// Start-up benchmark (bench/startup.sh): with KESTRAVON_EXIT_AFTER_FIRST_RENDER
// set, print "first-render" once the loaded page has painted twice, and quit.
void on_first_render(GObject* view, GAsyncResult* result, gpointer) {
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  const int elements = value != nullptr ? jsc_value_to_int32(value) : -1;
  if (value != nullptr) g_object_unref(value);
  if (gtk_main_level() == 0) return;  // the loop has already ended
  // How much of the page rendered: the element count under "root".
  std::printf("first-render root-elements=%d\n", elements);
  std::fflush(stdout);
  gtk_main_quit();
}

void report_first_render(WebKitWebView* view) {
  static constexpr char kTwoFrames[] =
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
      "return document.querySelectorAll('#root *').length;";
  webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_first_render, nullptr);
}

// Round-trip benchmark (bench/roundtrip.sh): with KESTRAVON_BENCH_ROUNDTRIP=N
// set, the page makes N sequential get_config calls through its binding; the
// timings are printed as one JSON line and the program quits.
void on_roundtrip_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (gtk_main_level() == 0) return;
  if (value != nullptr) {
    gchar* text = jsc_value_to_string(value);
    std::printf("%s\n", text);
    g_free(text);
    g_object_unref(value);
  } else {
    std::printf("{\"error\":\"%s\"}\n", error != nullptr ? error->message : "unknown");
    g_clear_error(&error);
  }
  std::fflush(stdout);
  gtk_main_quit();
}

void run_roundtrip_bench(WebKitWebView* view, const char* calls) {
  const std::string body = "const n = " + std::to_string(std::max(1, std::atoi(calls))) + R"JS(;
    const shell = window.__KESTRAVON__;
    for (let i = 0; i < 50; ++i) await shell.invoke('get_config', {});
    const times = [];
    const begin = performance.now();
    for (let i = 0; i < n; ++i) {
      const start = performance.now();
      await shell.invoke('get_config', {});
      times.push(performance.now() - start);
    }
    const mean = (performance.now() - begin) / n;
    times.sort((a, b) => a - b);
    // The page's clock ticks in whole milliseconds; the mean over all calls is finer.
    return JSON.stringify({ calls: n, mean_ms: Number(mean.toFixed(3)), median_ms: times[Math.floor(n / 2)], p95_ms: times[Math.floor(n * 0.95)],
                            min_ms: times[0], max_ms: times[n - 1] });)JS";
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_roundtrip_done, nullptr);
}

void on_load_finished(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (g_getenv("KESTRAVON_EXIT_AFTER_FIRST_RENDER")) report_first_render(view);
  if (const char* calls = g_getenv("KESTRAVON_BENCH_ROUNDTRIP")) run_roundtrip_bench(view, calls);
}

}  // namespace

void install_bench_hooks(WebKitWebView* view) {
  if (g_getenv("KESTRAVON_EXIT_AFTER_FIRST_RENDER") || g_getenv("KESTRAVON_BENCH_ROUNDTRIP")) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_finished), nullptr);
  }
}

}  // namespace kestravon

#endif
