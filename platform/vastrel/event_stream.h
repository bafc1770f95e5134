// The service's event channel: one long-lived GET of "/v1/events" in
// Server-Sent Events framing, cut into events.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vastrel/vastrel.h"

namespace tolva::vastrel {

struct ServiceEvent {
  std::string event = "message";
  nlohmann::ordered_json data;  // null when the data lines are not one JSON value

  bool operator==(const ServiceEvent&) const = default;
};
void to_json(nlohmann::ordered_json& j, const ServiceEvent& e);

// The framing state of one connection.
class EventStream {
 public:
  // A pending block longer than this ends the connection.
  static constexpr std::size_t kMaxPending = 1 << 20;

  // The events that `chunk` completes, in order; an error when the pending
  // block has grown past the limit.
  std::expected<std::vector<ServiceEvent>, std::string> push(std::string_view chunk);

 private:
  std::string buffer_;
  std::string carry_;  // the start of a UTF-8 character cut by the chunk's end, or a CR
};

// Opens the channel (signing in first when there is no session, and once
// more after a 401) and reads it to its end. `opened` runs once the channel
// is open and `chunk` for each piece of its body; either stops the reading
// by returning false, and so does `going` while the channel is quiet. An
// error: the channel did not open.
Outcome<void> open_events(Vastrel& vastrel, const Identity& identity, const std::string& gamertag,
                          const std::function<bool()>& opened, const std::function<bool(std::string_view)>& chunk,
                          const std::function<bool()>& going = {});

}  // namespace tolva::vastrel
