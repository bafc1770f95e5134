// Runs the real tolva-launcher program on the test display, as `make run`
// does: its window, its page, its renderer variable and its normal close.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/context.h"
#include "host_env/command.h"
#include "testing/deadline.h"

namespace tolva::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Returns an empty name for a window without a UTF-8 _NET_WM_NAME. The length of 1024 counts
// 32-bit units, so up to 4096 bytes are read; for this 8-bit property the returned count is in
// bytes.
std::string window_name(Display* d, ::Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False), net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

::Window find_window(Display* d, ::Window root, const std::string& name) {
  ::Window parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  ::Window found = 0;
  // The search goes depth first, because a window manager may wrap a program's window in a frame
  // of its own. The name must match exactly, so "Tolva" does not find "Tolva Launcher", and a
  // window that is not viewable is passed over while its children are still searched.
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a;
    if (window_name(d, children[i]) == name && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      found = children[i];
    else
      found = find_window(d, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

// Sends the message a window manager sends for the close button, so the launcher goes through its
// normal close and its exit status means something.
void close_window(Display* d, ::Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
  // The event may otherwise wait in Xlib's output buffer, since nothing here asks for a reply.
  XFlush(d);
}

// The environment of the launcher's web process, once it has started.
std::optional<std::string> web_process_variable(pid_t launcher, const std::string& name) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream status(entry.path() / "status");
    std::string line, comm;
    pid_t ppid = -1;
    while (std::getline(status, line)) {
      // Six characters cover "Name:" or "PPid:" and the tab after it. Entries of /proc without a
      // status file leave ppid at -1 and are skipped below.
      if (line.starts_with("Name:")) comm = line.substr(6);
      if (line.starts_with("PPid:")) ppid = std::stoi(line.substr(6));
    }
    // The kernel cuts process names to 15 characters, so WebKitWebProcess appears without its last
    // letter; a prefix matches it.
    if (ppid != launcher || !comm.starts_with("WebKitWebProc")) continue;
    std::ifstream environ(entry.path() / "environ", std::ios::binary);
    std::string item;
    // Entries in environ are separated by zero bytes. Matching the name together with "=" keeps a
    // longer name with the same beginning from being taken.
    while (std::getline(environ, item, '\0'))
      if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
    // "absent" means the process runs without the variable, while nullopt means it was not found
    // yet, which tells the callers to poll again.
    return std::string("absent");
  }
  return std::nullopt;
}

struct Launched {
  os::ExitStatus status;
  std::string err;
  std::optional<std::pair<int, int>> update_window;  // the start's check window, as it showed
  bool update_window_gone = false;                   // once the launcher window showed
};

// Starts the launcher, hands its visible window to `check`, then closes it.
Launched launch(std::optional<std::string> renderer, const std::function<void(Display*, ::Window, pid_t)>& check) {
  auto home = fs::temp_directory_path() / ("tolva-launcher-window-" + std::to_string(getpid()));
  os::Command command(TOLVA_LAUNCHER);
  command.env("XDG_DATA_HOME", (home / "data").string()).env("XDG_CACHE_HOME", (home / "cache").string());
  // Removing the variable matters as much as setting it, as the launcher would otherwise inherit a
  // value from the environment of the test run.
  if (renderer) command.env("WEBKIT_DISABLE_DMABUF_RENDERER", *renderer);
  else command.env_remove("WEBKIT_DISABLE_DMABUF_RENDERER");
  command.stdin_to(os::Stdio::null).stdout_to(os::Stdio::pipe).stderr_to(os::Stdio::pipe);
  auto child = command.spawn();
  EXPECT_TRUE(child) << child.error();
  if (!child) return {};
  pid_t pid = child->pid();
  std::atomic<bool> ended = false;
  // The limit is above the sum of the longest waits in the closer thread: 90 s for the window, 10
  // s for the update window, and in the first test 30 s and 45 s inside the check, 175 s in all.
  // Killing the launcher also ends the wait for its output below.
  std::thread watchdog([&] {  // bounded: a launcher that does not close is killed
    for (auto deadline = Clock::now() + tolva::testing::Scaled(180s); !ended && Clock::now() < deadline;)
      std::this_thread::sleep_for(50ms);
    if (!ended) ::kill(pid, SIGKILL);
  });
  std::optional<std::pair<int, int>> update_window;
  bool update_window_gone = false;
  // This work has its own thread and display connection because the calling thread is busy reading
  // the launcher's pipes until it exits.
  std::thread closer([&] {
    Display* d = XOpenDisplay(nullptr);
    ::Window w = 0;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(90s); !w && Clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      // The update window is looked for before the launcher window in each round, and its first
      // size is kept, as it may be gone by the next round.
      if (::Window u = find_window(d, DefaultRootWindow(d), "Tolva"); u && !update_window) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, u, &a)) update_window = std::pair(a.width, a.height);
      }
      w = find_window(d, DefaultRootWindow(d), "Tolva Launcher");
    }
    EXPECT_NE(w, 0u) << "the launcher window did not show";
    if (w) {
      for (auto deadline = Clock::now() + tolva::testing::Scaled(10s); !update_window_gone && Clock::now() < deadline;
           std::this_thread::sleep_for(50ms))
        update_window_gone = find_window(d, DefaultRootWindow(d), "Tolva") == 0;
      // A failed ASSERT inside the check returns from the check alone, so the window is still
      // closed and the launcher can end normally.
      check(d, w, pid);
      close_window(d, w);
    }
    XCloseDisplay(d);
  });
  auto out = child->wait_with_output();
  // Must be set before the watchdog is joined, or the join would last until the deadline. Both
  // threads use locals of this function by reference, so both are joined before it returns.
  ended = true;
  closer.join();
  watchdog.join();
  std::error_code ignored;
  fs::remove_all(home, ignored);
  if (!out) return {};
  return Launched{out->status, out->err, update_window, update_window_gone};
}

TEST(LauncherWindow, OpensTheDarkLauncherWindowWithItsPageAndClosesWithStatusZero) {
  // The same context is built in the test process to supply the expected icon pixels.
  auto context = build_context().value();
  auto ran = launch(std::nullopt, [&](Display* d, ::Window w, pid_t pid) {
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_EQ(a.width, 1200);
    EXPECT_EQ(a.height, 760);
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(d, w, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 960);
    EXPECT_EQ(hints.min_height, 620);

    // The window icon is the context's 32 x 32 picture.
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 16, False, XA_CARDINAL, &type,
                                 &format, &count, &after, &data),
              Success);
    ASSERT_TRUE(data);
    // Xlib hands out 32-bit property items as an array of C longs, which are 8 bytes wide on
    // 64-bit Linux. The items are the width, the height and then 32 x 32 = 1024 pixels.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    ASSERT_GE(count, 2u + 1024u);
    EXPECT_EQ(longs[0], 32u);
    EXPECT_EQ(longs[1], 32u);
    int mismatched = 0;
    for (int i = 0; i < 1024; ++i) {
      const auto* p = &context.icon.rgba[i * 4];
      // The context stores bytes as R, G, B, A and the property holds ARGB: 11 22 33 FF becomes
      // FF112233. Alpha is widened before the shift, since FF shifted by 24 does not fit an int;
      // the mask below drops whatever is in the upper half of the long.
      unsigned long argb = (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
      mismatched += (longs[2 + i] & 0xFFFFFFFF) != argb;
    }
    EXPECT_EQ(mismatched, 0);
    XFree(data);

    // The web view the launcher started later inherits the renderer variable.
    std::optional<std::string> renderer;
    for (auto deadline = Clock::now() + tolva::testing::Scaled(30s); !renderer && Clock::now() < deadline;
         std::this_thread::sleep_for(50ms))
      renderer = web_process_variable(pid, "WEBKIT_DISABLE_DMABUF_RENDERER");
    EXPECT_EQ(renderer, "1");

    // The main page from the embedded table paints its gold brand on the dark background.
    fs::create_directories(TOLVA_TEST_ARTIFACTS);
    auto shot = fs::path(TOLVA_TEST_ARTIFACTS) / "launcher-window.png";
    int x0, y0;
    ::Window child;
    // The photograph shows the whole screen, so the window's origin on the root window is added to
    // each point. The 1600 x 1000 picture holds the full 1200 x 760 window while x0 is 0 to 400
    // and y0 is 0 to 240.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x0, &y0, &child);
    bool amber = false;
    int corner = -1;
    // The dim vein from (760, 790) to (1000, 700) in the backdrop's own units,
    // which fill this window one to one: its stroke is a warm brown the
    // backdrop's darkest gold never reaches.
    int vein_points = 0, vein_warm = 0;
    bool painted = false;
    // A page paints some time after its window shows, so new photographs are taken until both
    // signs are found. Each overwrites the file, which leaves the last one for the failure
    // messages.
    for (auto deadline = Clock::now() + tolva::testing::Scaled(45s); !painted && Clock::now() < deadline;) {
      GdkPixbuf* screen = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), 0, 0, 1600, 1000);
      ASSERT_TRUE(screen);
      ASSERT_TRUE(gdk_pixbuf_save(screen, shot.c_str(), "png", nullptr, nullptr));
      // Rows may be padded and pixels may have three or four bytes, so the address uses the row
      // stride and channel count of the picture.
      auto at = [&](int x, int y) {
        return gdk_pixbuf_get_pixels(screen) + (y0 + y) * gdk_pixbuf_get_rowstride(screen) +
               (x0 + x) * gdk_pixbuf_get_n_channels(screen);
      };
      for (int y = 0; y < 760 && !amber; y += 2)
        for (int x = 0; x < 1200 && !amber; x += 2) {
          const guchar* p = at(x, y);
          // Strong red and green with weak blue: (212, 160, 60) counts, while white text fails on
          // its blue. Once found, amber stays true for later photographs.
          amber = p[0] > 180 && p[1] > 120 && p[2] < 120;
        }
      const guchar* c = at(20, 20);
      corner = std::max({c[0], c[1], c[2]});
      vein_points = vein_warm = 0;
      // Samples a cubic Bezier curve with the control points (760, 790), (800, 700), (900, 680)
      // and (1000, 700). Its start lies below the 760-pixel window, so sampling begins at t = 0.3,
      // near (811, 727).
      for (double t = 0.3; t <= 1.0; t += 0.02) {
        const double u = 1 - t;
        const int x = int(std::lround(u * u * u * 760 + 3 * u * u * t * 800 + 3 * u * t * t * 900 + t * t * t * 1000));
        const int y = int(std::lround(u * u * u * 790 + 3 * u * u * t * 700 + 3 * u * t * t * 680 + t * t * t * 700));
        if (y >= 758) continue;
        ++vein_points;
        const guchar* p = at(x, y);
        // Warm means red above 75 and more than 55 above blue: (100, 70, 30) counts, an even grey
        // does not.
        vein_warm += p[0] > 75 && p[0] - p[2] > 55;
      }
      g_object_unref(screen);
      // More than half of the sampled points must be warm, and with no points at all the
      // comparison 0 > 0 fails. These counts start anew with each photograph.
      painted = amber && vein_warm * 2 > vein_points;
      if (!painted) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(amber) << "no heading painted; see " << shot;
    EXPECT_GT(vein_warm * 2, vein_points) << "the backdrop's veins are not drawn; see " << shot;
    EXPECT_LT(corner, 48) << "the page is not dark";
  });
  // A launcher killed by the watchdog has no exit code, so it fails here as well.
  EXPECT_EQ(ran.status.code, 0) << ran.err;
  // The start's update check showed its own small window first, and the page
  // ended it (no update server answers here) before the launcher window showed.
  EXPECT_EQ(ran.update_window, std::pair(560, 400));
  EXPECT_TRUE(ran.update_window_gone);
}

TEST(LauncherWindow, LeavesAGivenRendererVariableAsItIs) {
  // The empty string tests a variable that is set but has no value. It reads back as "", which
  // differs both from "absent" and from a process that was not found.
  for (std::string given : {"0", ""}) {
    std::optional<std::string> seen;
    auto ran = launch(given, [&](Display*, ::Window, pid_t pid) {
      for (auto deadline = Clock::now() + tolva::testing::Scaled(30s); !seen && Clock::now() < deadline;
           std::this_thread::sleep_for(50ms))
        seen = web_process_variable(pid, "WEBKIT_DISABLE_DMABUF_RENDERER");
    });
    EXPECT_EQ(seen, given);
    EXPECT_EQ(ran.status.code, 0) << ran.err;
  }
}

}  // namespace
}  // namespace tolva::app

int main(int argc, char** argv) {
  // GDK needs an open display before the root window can be photographed, and gtk_init takes its
  // own options out of the arguments before GoogleTest reads them.
  gtk_init(&argc, &argv);  // the test photographs the screen through GDK
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
