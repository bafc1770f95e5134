// How long the launcher takes from its start to its first window's first
// paint (the start's update check window) and to the first paint of the Play
// view, against a bare WebKitGTK window of our own that shows one static page
// of the launcher page's size in a window of the launcher's size. Each run is
// a fresh process; both sides are timed from the spawn to a frame painted
// after the page is ready (two animation frames, awaited in the page; the
// moments are taken from the pages' own events on the main loop, so no
// polling weighs on the launcher). The update check answers
// "nothing new" at once from loopback, so the check window stands for the
// shortest time the launcher must show it (700 ms): the Play view's time is
// split into that wait and the rest, and the rest is what the launcher
// spends. Rounds of the two sides are taken in turns; medians and minimums
// are printed with their ratios to the bare page, and the machine's load.
//   tolva_launcher_start_bench [--runs N] [--first-start]
#include <httplib.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/context.h"
#include "app/launcher.h"
#include "host_env/command.h"
#include "shell/gtk_internal.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1200;
constexpr int kHeight = 760;
constexpr const char* kPainted = "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));";
// The shortest time the start's check window stands.
constexpr double kCheckWindowMs = 700;
// Where the child's updater looks for a release.
constexpr const char* kUpdateUrlVariable = "TOLVA_START_BENCH_UPDATE_URL";

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

void report(const char* what) {
  std::printf("%s %lld\n", what, now_ns());
  std::fflush(stdout);
}

// Runs `body` as an async function in the view's page once that page has
// loaded, then calls `then` with whether it answered true. Main loop only:
// nothing polls the page from outside, so the wait costs it nothing.
void after_load(WebKitWebView* view, bool loaded, std::string body, std::function<void(bool)> then) {
  struct Wait {
    std::string body;
    std::function<void(bool)> then;
    gulong handler = 0;
    static void run(WebKitWebView* v, Wait* wait) {
      webkit_web_view_call_async_javascript_function(
          v, wait->body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
          +[](GObject* v, GAsyncResult* result, gpointer p) {
            std::unique_ptr<Wait> wait(static_cast<Wait*>(p));
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(v), result, nullptr);
            const bool yes = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
            if (value) g_object_unref(value);
            wait->then(yes);
          },
          wait);
    }
  };
  auto* wait = new Wait{std::move(body), std::move(then)};
  if (loaded) return Wait::run(view, wait);
  wait->handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, Wait* w) {
                                     if (event != WEBKIT_LOAD_FINISHED) return;
                                     g_signal_handler_disconnect(v, w->handler);
                                     Wait::run(v, w);
                                   }),
                                   wait);
}

// Answers once the page has finished its start.
constexpr const char* kReady = R"(
  const root = document.documentElement;
  if (root.dataset.ready !== 'true')
    await new Promise((done) => new MutationObserver((_, watch) => {
      if (root.dataset.ready === 'true') watch.disconnect(), done();
    }).observe(root, { attributes: true, attributeFilter: ['data-ready'] }));
  return true;)";
// Answers once the page is on screen and has painted, with whether it shows Play.
const std::string kPlayPainted = std::string(R"(
  if (document.visibilityState !== 'visible')
    await new Promise((done) => document.addEventListener('visibilitychange', function shown() {
      if (document.visibilityState === 'visible') document.removeEventListener('visibilitychange', shown), done();
    }));)") + kPainted + R"(
  return document.querySelector('section.view[data-view="play"]').classList.contains('is-active');)";

// The launcher as tolva-launcher runs it, its updater pointed at the bench's
// loopback answer. Its set-up hook, on the main loop before any page has
// loaded, notes when the update check window has painted, when the page is
// ready, when the launcher window is mapped, and when the Play view of the
// ready page has painted in it.
int run_launcher() {
  tolva::app::set_renderer_variable();
  auto context = tolva::app::build_context();
  if (!context) return 1;
  if (const char* url = std::getenv(kUpdateUrlVariable)) context->plugins["updater"]["endpoints"] = {url};
  auto builder = tolva::app::assemble({}, [](tolva::shell::App& app) -> tolva::shell::Result<> {
    namespace gtk = tolva::shell::gtk;
    if (auto update = gtk::window_view(app, "update"))
      after_load(update->view, *update->loaded, std::string(kPainted) + "return true;", [](bool) { report("first"); });
    auto main = gtk::window_view(app, "main");
    if (!main) return tolva::shell::fail("no window labelled main");
    g_signal_connect(gtk_widget_get_toplevel(GTK_WIDGET(main->view)), "map-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                       g_signal_handlers_disconnect_by_data(w, nullptr);
                       report("shown");
                       return FALSE;
                     }),
                     nullptr);
    WebKitWebView* view = main->view;
    after_load(view, *main->loaded, kReady, [app, view](bool) {
      report("ready");
      after_load(view, true, kPlayPainted, [app](bool play) {
        if (play) report("painted");
        if (auto w = app.window("main")) w->close();
      });
    });
    // A run that never paints ends all the same.
    g_timeout_add_seconds(60, +[](gpointer) -> gboolean { std::_Exit(1); }, nullptr);
    return {};
  });
  auto ran = tolva::shell::run(std::move(builder), std::move(*context));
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
  after_load(WEBKIT_WEB_VIEW(view), false, std::string(kPainted) + "return true;", [](bool) {
    report("painted");
    gtk_main_quit();
  });
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// Milliseconds from the spawn to each moment the child reports, by name.
using Moments = std::map<std::string, double>;
// A player who has started the launcher before has chosen an account, so the
// launcher opens on Play; on the first start the welcome page covers it.
std::optional<Moments> time_child(const std::string& mode, const fs::path& home, const std::string& update_url,
                                  bool first_start) {
  fs::remove_all(home);
  tolva::os::Command c(fs::read_symlink("/proc/self/exe").string());
  c.arg(mode).stdin_to(tolva::os::Stdio::null).stdout_to(tolva::os::Stdio::pipe).stderr_to(tolva::os::Stdio::null);
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    fs::create_directories(home / name);
    c.env(name, (home / name).string());
  }
  if (!first_start) {
    const fs::path data = home / "XDG_DATA_HOME" / tolva::app::kIdentifier;
    fs::create_directories(data);
    std::ofstream(data / "launcher.toml") << "account = \"local\"\n";
  }
  c.env(kUpdateUrlVariable, update_url);
  const long long start = now_ns();
  auto child = c.spawn();
  if (!child) return std::nullopt;
  auto out = child->wait_with_output(180s);
  if (!out || out->timed_out) return std::nullopt;
  Moments moments;
  std::istringstream lines(out->out);
  std::string name;
  long long at = 0;
  while (lines >> name >> at) moments[name] = (at - start) / 1e6;
  if (!moments.contains("painted")) return std::nullopt;
  return moments;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The values of one moment over the runs that reported it.
std::vector<double> of(const std::vector<Moments>& runs, const std::string& name) {
  std::vector<double> v;
  for (const auto& r : runs)
    if (auto m = r.find(name); m != r.end()) v.push_back(m->second);
  return v;
}
// The differences between two moments over the runs that reported both.
std::vector<double> between(const std::vector<Moments>& runs, const std::string& from, const std::string& to) {
  std::vector<double> v;
  for (const auto& r : runs)
    if (r.contains(from) && r.contains(to)) v.push_back(r.at(to) - r.at(from));
  return v;
}
// The machine's load averages (1, 5 and 15 minutes).
std::string load() {
  std::ifstream file("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  if (!(file >> one >> five >> fifteen)) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void line(const char* what, const std::vector<double>& v) {
  if (v.empty()) return std::printf("%-42s no run reported it\n", what), void();
  std::printf("%-42s median %5.0f ms, min %5.0f ms (%zu runs)\n", what, median(v), least(v), v.size());
}
void ratio(const char* what, const std::vector<double>& v, const std::vector<double>& bare) {
  if (v.empty()) return;
  std::printf("%-42s %.2f (median), %.2f (min)\n", what, median(v) / median(bare), least(v) / least(bare));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--launcher-child") return run_launcher();
  if (first == "--bare-child") return run_bare(TOLVA_INDEX_HTML);
  // Both sides paint with the renderer the launcher chooses for itself.
  tolva::app::set_renderer_variable();
  int runs = 7;
  bool first_start = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--first-start") first_start = true;
  }

  // The release the launcher's check reads: older than any running version, so nothing new, at once.
  httplib::Server releases;
  releases.Get(".*", [](const httplib::Request&, httplib::Response& r) { r.set_content(R"({"version":"0.0.1"})", "application/json"); });
  const int port = releases.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { releases.listen_after_bind(); });
  const std::string update_url = "http://127.0.0.1:" + std::to_string(port) + "/latest.json";

  const fs::path home = fs::temp_directory_path() / ("tolva-start-bench-" + std::to_string(getpid()));
  const std::string load_before = load();
  std::vector<Moments> launcher, bare;
  for (int i = 0; i < runs; ++i) {
    // Taken in turns, so a busy moment of the machine weighs on both.
    if (auto t = time_child("--bare-child", home, update_url, first_start)) bare.push_back(*t);
    if (auto t = time_child("--launcher-child", home, update_url, first_start)) launcher.push_back(*t);
  }
  releases.stop();
  serving.join();
  fs::remove_all(home);
  if (launcher.empty() || bare.empty()) {
    std::fprintf(stderr, "start bench: a run did not report its first paint\n");
    return 1;
  }
  const auto page = of(bare, "painted");
  const auto first_paint = of(launcher, "first");
  const auto play = of(launcher, "painted");
  std::vector<double> beyond;
  for (double t : play) beyond.push_back(t - kCheckWindowMs);
  std::printf("%s; load average (1, 5, 15 min): %s before, %s after\n",
              first_start ? "first start (the welcome page)" : "a returning player (Play)", load_before.c_str(),
              load().c_str());
  line("bare WebKitGTK page painted:", page);
  line("launcher's first window (update check):", first_paint);
  line("launcher's page ready (its start done):", of(launcher, "ready"));
  line("  ready to the launcher window shown:", between(launcher, "ready", "shown"));
  line("  shown to the Play view painted:", between(launcher, "shown", "painted"));
  line("launcher's Play view painted:", play);
  std::printf("  of which the check window's least stand:     %.0f ms\n", kCheckWindowMs);
  line("  the rest (beyond those 700 ms):", beyond);
  ratio("first window / bare page:", first_paint, page);
  ratio("Play view beyond 700 ms / bare page:", beyond, page);
  ratio("Play view / bare page:", play, page);
  return 0;
}
