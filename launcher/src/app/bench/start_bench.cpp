// How long the launcher takes from its start to the first paint of the Play
// view, against a bare WebKitGTK window of our own that shows one static page
// of the launcher page's size in a window of the launcher's size. Each run is
// a fresh process; both sides are timed from the spawn to a frame painted
// after the page is ready (two animation frames), and printed as min and
// median with their ratio.
//   tolva_launcher_start_bench [--runs N]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/context.h"
#include "app/launcher.h"
#include "host_env/command.h"
#include "shell/testing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1200;
constexpr int kHeight = 760;
constexpr const char* kPainted = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

void report_painted() {
  std::printf("painted %lld\n", now_ns());
  std::fflush(stdout);
}

// The launcher as tolva-launcher runs it, with a thread that waits for the
// Play view of a ready page to be painted.
int run_launcher() {
  tolva::app::set_renderer_variable();
  auto context = tolva::app::build_context();
  if (!context) return 1;
  std::thread watcher;
  auto builder = tolva::app::assemble({}, [&](tolva::shell::App& app) -> tolva::shell::Result<> {
    watcher = std::thread([app] {
      for (auto deadline = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < deadline;
           std::this_thread::sleep_for(2ms)) {
        auto ready = tolva::shell::testing::call_js(
            app, "main",
            std::string("if (document.documentElement.dataset.ready !== 'true') return false;") + kPainted +
                "return document.querySelector('section.view[data-view=\"play\"]').classList.contains('is-active');");
        if (ready && *ready == true) break;
      }
      report_painted();
      if (auto w = app.window("main")) w->close();
    });
    return {};
  });
  auto ran = tolva::shell::run(std::move(builder), std::move(*context));
  if (watcher.joinable()) watcher.join();
  return ran ? 0 : 1;
}

// One static page as long as the launcher's own, in a plain WebKitGTK window.
int run_bare(const std::string& page_file) {
  gtk_init(nullptr, nullptr);
  std::string html;
  if (gchar* text = nullptr; g_file_get_contents(page_file.c_str(), &text, nullptr, nullptr)) {
    const std::size_t size = std::string(text).size();
    g_free(text);
    html = "<!doctype html><html><head><meta charset=utf-8><title>Bare</title></head><body><h1>Play</h1><p>";
    while (html.size() + 20 < size) html += "Static text of a page. ";
    html += "</p></body></html>";
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     const std::string script = std::string("(async () => {") + kPainted + "return true; })()";
                     webkit_web_view_evaluate_javascript(
                         v, script.c_str(), -1, nullptr, nullptr, nullptr,
                         +[](GObject*, GAsyncResult*, gpointer) {
                           report_painted();
                           gtk_main_quit();
                         },
                         nullptr);
                   }),
                   nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// Milliseconds from the spawn to the painted frame the child reports.
std::optional<double> time_child(const std::string& mode, const fs::path& home) {
  fs::remove_all(home);
  tolva::os::Command c(fs::read_symlink("/proc/self/exe").string());
  c.arg(mode).stdin_to(tolva::os::Stdio::null).stdout_to(tolva::os::Stdio::pipe).stderr_to(tolva::os::Stdio::null);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    fs::create_directories(home / name);
    c.env(name, (home / name).string());
  }
  const long long start = now_ns();
  auto child = c.spawn();
  if (!child) return std::nullopt;
  auto out = child->wait_with_output(180s);
  if (!out || out->timed_out) return std::nullopt;
  const auto at = out->out.find("painted ");
  if (at == std::string::npos) return std::nullopt;
  return (std::stoll(out->out.substr(at + 8)) - start) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--launcher-child") return run_launcher();
  if (first == "--bare-child") return run_bare(TOLVA_INDEX_HTML);
  int runs = 7;
  if (first == "--runs" && argc > 2) runs = std::max(1, std::atoi(argv[2]));
  const fs::path home = fs::temp_directory_path() / ("tolva-start-bench-" + std::to_string(getpid()));
  std::vector<double> launcher, bare;
  for (int i = 0; i < runs; ++i) {
    // Taken in turns, so a busy moment of the machine weighs on both.
    if (auto t = time_child("--bare-child", home)) bare.push_back(*t);
    if (auto t = time_child("--launcher-child", home)) launcher.push_back(*t);
  }
  fs::remove_all(home);
  if (launcher.empty() || bare.empty()) {
    std::fprintf(stderr, "start bench: a run did not report its first paint\n");
    return 1;
  }
  auto lmin = std::min_element(launcher.begin(), launcher.end());
  auto bmin = *std::min_element(bare.begin(), bare.end());
  std::printf("launcher to the Play view: min %.0f ms, median %.0f ms (%zu runs)\n", *lmin, median(launcher), launcher.size());
  std::printf("bare WebKitGTK page:       min %.0f ms, median %.0f ms (%zu runs)\n", bmin, median(bare), bare.size());
  std::printf("launcher / bare page: %.2f (min), %.2f (median)\n", *lmin / bmin, median(launcher) / median(bare));
  return 0;
}
