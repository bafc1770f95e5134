#include "vastrel/events.h"

#include <algorithm>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "settings/text.h"

namespace tolva::vastrel {
namespace {

using ordered_json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr std::size_t kErrorBodyLimit = 4096;
constexpr auto kFirstWait = 2s;
constexpr auto kLongestWait = 60s;

}  // namespace

void to_json(ordered_json& j, const ServiceEvent& e) { j = {{"event", e.event}, {"data", e.data}}; }

Outcome<void> open_events(Vastrel& vastrel, const Identity& identity, const std::string& gamertag,
                          const std::function<bool()>& opened, const std::function<bool(std::string_view)>& chunk,
                          const std::function<bool()>& going) {
  const HttpClient* client = vastrel.stream_client();
  if (!client) return std::unexpected(VastrelError::local("network", "No HTTPS client"));
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1 || !vastrel.token()) {
      if (auto session = vastrel.sign_in(identity, gamertag); !session) return std::unexpected(session.error());
    }
    std::vector<std::string> headers{"Authorization: Bearer " + vastrel.token().value_or("")};
    long status = 0;
    bool open = false;
    std::string body;
    auto head = [&](long s) {
      status = s;
      if (s == 200) {
        open = true;
        return opened();
      }
      return !(s == 401 && attempt == 0);
    };
    auto piece = [&](std::string_view c) {
      if (open) return chunk(c);
      body.append(c.substr(0, kErrorBodyLimit - std::min(kErrorBodyLimit, body.size())));
      return body.size() < kErrorBodyLimit;
    };
    auto sent = client->stream(vastrel.base() + "/v1/events", headers, head, piece, going);
    if (!sent) return std::unexpected(VastrelError::local("network", sent.error()));
    if (open) return {};
    if (going && !going()) return {};  // let go of by a stop, not turned down
    if (status == 401 && attempt == 0) continue;
    // A fresh session turned down too: the service's own text says no more.
    auto failure =
        VastrelError::local("events", status == 401 ? "The events channel did not open" : settings::lossy_utf8(body));
    failure.status = static_cast<std::uint16_t>(status);
    return std::unexpected(std::move(failure));
  }
  return {};  // not reached: the second attempt always answers
}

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
      c.log("Vastrel's events channel did not open: " + outcome.error().error + " " + outcome.error().message);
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
  if (logger) logger->info("{}", line);
}

}  // namespace tolva::vastrel
