#include "vastrel/events.h"

#include <algorithm>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "common/utf8.h"

namespace tolva::vastrel {
namespace {

using ordered_json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr auto kFirstWait = 2s;
constexpr auto kLongestWait = 60s;

}  // namespace

void run_event_task(EventChannel& c) {
  // Only the current task speaks to the pages.
  auto tell = [&](std::string_view name, const ordered_json& payload) {
    if (c.current()) c.emit(name, payload);
  };
  std::chrono::steady_clock::duration wait = kFirstWait;
  while (c.current()) {
    Outcome<void> outcome;
    auto identity = c.player.identity();
    auto gamertag = identity ? c.player.gamertag() : Outcome<std::string>(std::unexpected(identity.error()));
    if (!identity) outcome = std::unexpected(identity.error());
    else if (!gamertag) outcome = std::unexpected(gamertag.error());
    else {
      EventStream stream;
      bool announced = false;  // the pages were told the channel is open
      outcome = open_events(
          c.vastrel, *identity, *gamertag,
          [&] {
            wait = kFirstWait;
            if (!c.current()) return false;
            announced = true;
            c.emit("vastrel-events-state", {{"connected", true}});
            return true;
          },
          [&](std::string_view piece) {
            auto events = stream.push(piece);
            if (!events) return false;
            for (const auto& e : *events) tell("vastrel-event", ordered_json(e));
            return c.current();
          },
          // A stale task lets go of a quiet channel at once rather than at its next chunk.
          c.current);
      // Also after a stop or a newer start: the pages were told it is open, so they hear it close.
      if (announced) c.emit("vastrel-events-state", {{"connected", false}});
    }
    if (!outcome) {
      // The service's own text goes in as text: one line, no terminal codes.
      c.log("Vastrel's events channel did not open: " +
            common::log_text(outcome.error().error + " " + outcome.error().message));
      wait = std::min<std::chrono::steady_clock::duration>(2 * wait, kLongestWait);
    }
    if (!c.current()) return;
    c.sleep(wait);
  }
}

void log_info(const std::string& line) {
  static const std::shared_ptr<spdlog::logger> logger = [] {
    if (auto existing = spdlog::get("tolva_launcher_lib")) return existing;
    try {
      return spdlog::stderr_color_mt("tolva_launcher_lib");
    } catch (const spdlog::spdlog_ex&) {
      return spdlog::get("tolva_launcher_lib");
    }
  }();
  if (logger) logger->info("{}", common::log_text(line));
}

}  // namespace tolva::vastrel
