// Any bytes as the body of the service's event channel: the first byte picks
// the size of the pieces it arrives in, and the events must not depend on it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vastrel/event_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using tolva::vastrel::EventStream;
  using tolva::vastrel::ServiceEvent;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

  EventStream whole;
  const auto at_once = whole.push(body);
  if (!at_once) return 0;

  EventStream pieces;
  std::vector<ServiceEvent> events;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    auto some = pieces.push(body.substr(at, std::min(piece, body.size() - at)));
    if (!some) std::abort();  // the whole body stayed under the limit
    events.insert(events.end(), some->begin(), some->end());
  }
  if (events != *at_once) std::abort();
  return 0;
}
