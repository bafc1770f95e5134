// tolva_soak_launcher: the real launcher window, signed in to the service at
// --service, left open as a player leaves it beside the game: its pages make
// their own periodic calls and follow the events channel, while the player
// now and then moves between the views. It runs until the file --stop exists
// (or --minutes pass), then closes its window as the player does. Each
// minute it prints what the window shows. tolva_soak starts it.
#include <gtest/gtest.h>

#include <iostream>

#include "app/tests/window_driver.h"

namespace tolva {
namespace {
using namespace window_test;

int run(const std::string& service, const fs::path& stop, double minutes) {
  setenv("VASTREL_API_URL", service.c_str(), 1);
  unsetenv("TOLVA_KIT");
  bool opened = false;
  int offline_minutes = 0;
  run_launcher_window(
      "tolva-soak-launcher", [](const fs::path&) {},
      [&](shell::App app, const fs::path&, pid_t&) {
        Driver page(app);
        const std::string window = open_launcher(page, {{"account", "vastrel"}, {"userName", "Soak"}});
        if (window.empty()) return;
        const auto online = page.poll(R"(return document.getElementById("vastrel-state-text").textContent)",
                                      [](const json& v) { return v == "Online"; }, 60s);
        if (online != "Online") {
          std::cerr << "tolva_soak_launcher: the launcher did not sign in: " << online.dump() << std::endl;
          return;
        }
        opened = true;
        std::cout << "soak launcher: signed in" << std::endl;
        static const char* kViews[] = {"play", "account", "saves", "graphics", "achievements", "install"};
        const auto end = Clock::now() + std::chrono::duration<double>(minutes * 60);
        auto next_view = Clock::now() + 20s, next_report = Clock::now() + 60s;
        for (int view = 0; Clock::now() < end && !fs::exists(stop); std::this_thread::sleep_for(500ms)) {
          if (Clock::now() >= next_view) {
            next_view += 20s;
            page.show(window, kViews[++view % std::size(kViews)]);
            // Back on Play, with its friends panel, most of the time.
            if (view % 2) page.show(window, "play");
          }
          if (Clock::now() >= next_report) {
            next_report += 60s;
            const auto shown = page.poll(R"(return {state: document.getElementById("vastrel-state-text").textContent,
                                                    friends: document.getElementById("friends-count").textContent,
                                                    notice: document.querySelector("#vastrel-notices .vastrel-notice-body")?.textContent ?? "",
                                                    toast: document.getElementById("toast").textContent,
                                                    nodes: document.getElementsByTagName("*").length})",
                                         [](const json& v) { return v.is_object(); }, 10s);
            std::cout << "soak launcher: " << shown.dump() << std::endl;
            offline_minutes = shown.value("state", "") == "Online" ? 0 : offline_minutes + 1;
            if (offline_minutes >= 3) {
              std::cerr << "tolva_soak_launcher: the launcher has not been online for three minutes" << std::endl;
              opened = false;
              return;
            }
          }
        }
      },
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60 + 120)), {},
      // Its update checks go to a loopback port where nothing answers.
      [](shell::Context& context) { context.plugins["updater"]["endpoints"] = {"http://127.0.0.1:9/latest.json"}; });
  return opened && !::testing::Test::HasFailure() ? 0 : 1;
}

}  // namespace
}  // namespace tolva

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string service;
  std::filesystem::path stop;
  double minutes = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--service") service = argv[i + 1];
    else if (a == "--stop") stop = argv[i + 1];
    else if (a == "--minutes") minutes = std::stod(argv[i + 1]);
  }
  if (service.empty() || stop.empty()) {
    std::cerr << "usage: tolva_soak_launcher --service URL --stop FILE [--minutes N]\n";
    return 2;
  }
  return tolva::run(service, stop, minutes);
}
