#include <algorithm>

#include "common/utf8.h"
#include "vastrel/event_stream.h"

namespace tolva::vastrel {
namespace {

// Of a refusal's body, this much is kept for its message.
constexpr std::size_t kErrorBodyLimit = 4096;

}  // namespace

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
        VastrelError::local("events", status == 401 ? "The events channel did not open" : common::log_text(body));
    failure.status = static_cast<std::uint16_t>(status);
    return std::unexpected(std::move(failure));
  }
  return {};  // not reached: the second attempt always answers
}

}  // namespace tolva::vastrel
