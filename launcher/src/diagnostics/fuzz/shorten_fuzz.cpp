// Any text through the log shortener: the first byte says how many times the
// rest repeats (so that lines can pass the 200 a repeat needs). Counted
// again here line by line: of each message seen more than 200 times the first
// 50 and the last 20 stay, the rest is left out and counted; every other line
// stays as it was, in order; and the log read line by line shortens alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/shorten.h"

namespace {

namespace d = tolva::diagnostics;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t repeats = data[0] < 128 ? 1 : 4 * (data[0] - 127u);
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text;
  text.reserve(body.size() * repeats);
  for (std::size_t i = 0; i < repeats; ++i) text += body;

  const auto lines = d::split_lines(text);
  std::map<std::string, std::uint64_t> count;
  std::vector<std::optional<std::string>> keys;
  for (auto line : lines) {
    auto key = d::line_key(line);
    keys.push_back(key ? std::optional(key->key) : std::nullopt);
    if (key) ++count[key->key];
  }
  std::uint64_t left_out = 0, groups = 0;
  for (const auto& [key, n] : count)
    if (n > d::kRepeatThreshold) {
      ++groups;
      left_out += n - d::kKeepFirst - d::kKeepLast;
    }
  std::vector<std::string_view> kept;
  std::map<std::string, std::uint64_t> seen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (keys[i] && count[*keys[i]] > d::kRepeatThreshold) {
      const auto n = seen[*keys[i]]++;
      if (n >= d::kKeepFirst && n < count[*keys[i]] - d::kKeepLast) continue;
    }
    kept.push_back(lines[i]);
  }

  const d::Shortened out = d::shorten_repeats(text);
  if (out.left_out_lines != left_out || out.repeated_groups != groups) Fail("the counts are wrong");
  if (groups == 0) {
    if (out.text != text) Fail("a log without repeats changed");
    return 0;
  }
  // The kept lines in order, each with "\n"; a marker where each message's
  // lines start to be left out; after them the list of shortened messages.
  // Every line the shortener writes ends with "\n" alone.
  std::vector<std::string_view> written;
  for (std::size_t start = 0; start < out.text.size();) {
    const auto nl = out.text.find('\n', start);
    if (nl == std::string::npos) Fail("a last line without its end");
    written.push_back(std::string_view(out.text).substr(start, nl - start));
    start = nl + 1;
  }
  std::size_t k = 0, markers = 0, at = 0;
  for (; at < written.size() && k < kept.size(); ++at) {
    if (written[at] == kept[k]) {
      ++k;
    } else if (written[at].starts_with("[... diagnostic: ")) {
      ++markers;
    } else {
      Fail("a line that was not in the log, or out of order");
    }
  }
  if (k != kept.size()) Fail("a line that should stay was left out");
  while (at < written.size() && written[at].starts_with("[... diagnostic: ") && markers < groups) ++markers, ++at;
  if (markers != groups) Fail("not one marker for each shortened message");
  if (at >= written.size() || !written[at].empty() || written.size() - at != 2 + groups)
    Fail("the list of shortened messages is missing or wrong");

  // Line by line, as the bundle reads a game log.
  std::string streamed;
  const auto counts = d::shorten_lines(
      [&](const d::LineSink& sink) {
        std::uint64_t offset = 0;
        for (auto line : lines) {
          sink({line, "\n", offset, offset + line.size() + 1});
          offset += line.size() + 1;
        }
      },
      [&](const d::LogLine& line) { streamed.append(line.text).append(line.end); });
  if (counts.left_out_lines != left_out || counts.repeated_groups != groups) Fail("the streamed counts are wrong");
  if (streamed != out.text) Fail("the streamed log shortens differently");
  return 0;
}
