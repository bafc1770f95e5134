// Shortening game logs that repeat one message thousands of times, and
// picking the lines that report errors.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/sessions.h"

namespace tolva::diagnostics {

inline constexpr std::uint64_t kRepeatThreshold = 200;  // more than this many makes a line a repeat
inline constexpr std::uint64_t kKeepFirst = 50;
inline constexpr std::uint64_t kKeepLast = 20;

struct Shortened {
  std::string text;
  std::uint64_t left_out_lines = 0;
  std::uint64_t repeated_groups = 0;
};

// The lines of a text: split at "\n", one "\r" before it dropped, no empty
// line after a final "\n".
std::vector<std::string_view> split_lines(std::string_view text);

// The key under which a stamped log line is counted, with its time stamp:
// bracketed thread tags dropped and short numbers folded to "#". None for an
// unstamped line or an error line.
struct LineKey {
  std::string key;
  std::string_view stamp;
};
std::optional<LineKey> line_key(std::string_view line);

// Keeps the first 50 and the last 20 of every message seen more than 200
// times, marks where the rest was, and lists the shortened messages at the end.
Shortened shorten_repeats(std::string_view text);

// The same for a log read line by line: `lines` plays the log to the sink it
// is given, the same lines each time (it is played two or three times, so no
// log is held whole); `emit` receives the shortened log line by line. Memory
// stays bounded by the messages that repeat, whatever the log's size.
using LineSource = std::function<void(const LineSink&)>;
struct ShortenCounts {
  std::uint64_t left_out_lines = 0;
  std::uint64_t repeated_groups = 0;
};
// `key_cut` gives where a repeated line's key is cut for its marker, at most
// the given bytes; by default at a character's start outside any run that
// could be a token.
using KeyCut = std::function<std::size_t(std::string_view key, std::size_t most)>;
ShortenCounts shorten_lines(const LineSource& lines, const LineSink& emit, const KeyCut& key_cut = {});

bool is_error_line(std::string_view line);
std::vector<std::string> error_lines(std::string_view text);

}  // namespace tolva::diagnostics
