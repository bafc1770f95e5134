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

// How many bytes at the end of `bytes` start a UTF-8 character that the
// next chunk finishes.
std::size_t cut_tail(std::string_view bytes) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
    auto lead = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((lead & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t need = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

std::optional<ServiceEvent> event_of(std::string_view block) {
  ServiceEvent e;
  std::vector<std::string_view> data;
  while (!block.empty()) {
    auto end = block.find('\n');
    auto line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 1);
    if (line.size() >= 6 && line.starts_with("event:")) {
      e.event = std::string(settings::trim_space(line.substr(6)));
    } else if (line.starts_with("data:")) {
      auto rest = line.substr(5);
      if (rest.starts_with(' ')) rest.remove_prefix(1);
      data.push_back(rest);
    }
  }
  if (data.empty()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) text += '\n';
    text += data[i];
  }
  e.data = ordered_json::parse(text, nullptr, false);
  if (e.data.is_discarded()) e.data = nullptr;
  return e;
}

}  // namespace

void to_json(ordered_json& j, const ServiceEvent& e) { j = {{"event", e.event}, {"data", e.data}}; }

std::expected<std::vector<ServiceEvent>, std::string> EventStream::push(std::string_view chunk) {
  std::string bytes = std::exchange(carry_, {});
  bytes.append(chunk);
  auto tail = cut_tail(bytes);
  carry_ = bytes.substr(bytes.size() - tail);
  bytes.resize(bytes.size() - tail);
  buffer_ += settings::lossy_utf8(bytes);
  if (buffer_.find('\r') != std::string::npos) {
    std::string joined;
    joined.reserve(buffer_.size());
    for (std::size_t i = 0; i < buffer_.size(); ++i) {
      if (buffer_[i] == '\r' && i + 1 < buffer_.size() && buffer_[i + 1] == '\n') continue;
      joined += buffer_[i];
    }
    buffer_ = std::move(joined);
  }
  std::vector<ServiceEvent> events;
  std::size_t start = 0;
  for (auto end = buffer_.find("\n\n"); end != std::string::npos; end = buffer_.find("\n\n", start)) {
    if (auto e = event_of(std::string_view(buffer_).substr(start, end - start))) events.push_back(std::move(*e));
    start = end + 2;
  }
  buffer_.erase(0, start);
  if (buffer_.size() > kMaxPending) return std::unexpected("an event of more than 1 MiB");
  return events;
}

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
    auto failure = VastrelError::local("events", settings::lossy_utf8(body));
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
