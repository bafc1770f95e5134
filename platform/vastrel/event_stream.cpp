// The event channel's framing, apart from the channel so that its fuzz
// target builds on its own.
#include <algorithm>

#include "common/utf8.h"
#include "vastrel/event_stream.h"

namespace tolva::vastrel {
namespace {

using ordered_json = nlohmann::ordered_json;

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
      e.event = std::string(common::trim_space(line.substr(6)));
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

std::expected<std::vector<ServiceEvent>, std::string> EventStream::push(std::string_view chunk) {
  std::string bytes = std::exchange(carry_, {});
  bytes.append(chunk);
  auto tail = cut_tail(bytes);
  // A carriage return at the end waits too: the next piece may bring its line feed.
  if (tail == 0 && bytes.ends_with('\r')) tail = 1;
  carry_ = bytes.substr(bytes.size() - tail);
  bytes.resize(bytes.size() - tail);
  // Each CR LF of the stream turns into LF once, as the bytes arrive, so the
  // events never depend on the pieces they came in.
  const std::string text = common::lossy_utf8(bytes);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') buffer_ += text[i];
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

void to_json(ordered_json& j, const ServiceEvent& e) { j = {{"event", e.event}, {"data", e.data}}; }

}  // namespace tolva::vastrel
