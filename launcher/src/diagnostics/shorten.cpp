#include "diagnostics/shorten.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

namespace tolva::diagnostics {
namespace {

constexpr std::size_t kMarkerKeyBytes = 160;
constexpr int kMaxTagGroups = 4;
constexpr std::size_t kFoldDigits = 8;  // numbers this long are kept

// What marks an error in a line that is in none of our programs' layouts,
// such as a crash message from the system or a runtime library.
constexpr std::array<std::string_view, 5> kCrashMarks{
    "access violation", "panicked", "title terminated", "unhandled exception", "segmentation fault",
};

bool digit(char c) { return c >= '0' && c <= '9'; }
bool word(char c) { return digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), s.begin(), [](char a, char b) { return a == lower(b); });
}

// A thread tag: "[t" then one or more ASCII digits, "]".
bool thread_tag(std::string_view group) {
  auto inner = group.substr(1, group.size() - 3);  // without "[" and "] "
  return inner.size() >= 2 && inner[0] == 't' && std::all_of(inner.begin() + 1, inner.end(), digit);
}

enum class Level { none, error, other };

// The log level that a text begins with as a bracketed word, "[error]" and so on.
Level level_of(std::string_view text) {
  for (std::string_view level : {"[error]", "[critical]", "[fatal]"})
    if (starts_with_nocase(text, level)) return Level::error;
  for (std::string_view level : {"[info]", "[warning]", "[warn]", "[debug]", "[trace]"})
    if (starts_with_nocase(text, level) && text.size() == level.size()) return Level::other;
  return Level::none;
}

std::string fold_numbers(std::string_view m) {
  std::string key;
  key.reserve(m.size());
  std::size_t i = 0;
  while (i < m.size()) {
    const char c = m[i];
    if (!digit(c) || (i > 0 && word(m[i - 1]))) {
      key += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < m.size() && digit(m[end])) ++end;
    const std::size_t first_run = end - i;
    while (end + 1 < m.size() && m[end] == '.' && digit(m[end + 1])) {
      ++end;
      while (end < m.size() && digit(m[end])) ++end;
    }
    const bool ends_word = end == m.size() || !word(m[end]);
    if (first_run < kFoldDigits && ends_word) key += '#';
    else key.append(m.substr(i, end - i));
    i = end;
  }
  return key;
}

bool token_char(char c) { return word(c) || c == '+' || c == '/' || c == '-' || c == '=' || c == '.'; }

// At most `n` bytes of `s`, cut back to a character boundary and never inside
// a run that could be a token: a cut-off piece would be too short for the
// redaction to know it, so the run goes whole or not at all.
std::string_view cut_utf8(std::string_view s, std::size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  if (n > 0 && token_char(s[n - 1]) && token_char(s[n])) {
    std::size_t start = n;
    while (start > 0 && token_char(s[start - 1])) --start;
    if (start > 0) return s.substr(0, start);
    while (n < s.size() && token_char(s[n])) ++n;  // the key is one run: keep it whole
  }
  return s.substr(0, n);
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::optional<LineKey> line_key(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  auto close = line.find("] ", 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto stamp = line.substr(1, close - 1);
  if (stamp.empty() || !digit(stamp[0])) return std::nullopt;
  std::string_view rest = line.substr(close + 2);
  std::string message;
  bool level_seen = false;
  for (int i = 0; i < kMaxTagGroups && rest.starts_with('['); ++i) {
    auto end = rest.find("] ");
    if (end == std::string_view::npos) break;
    auto group = rest.substr(0, end + 2);
    // The level stands among the leading groups, behind the thread or the
    // logger's name ("[10230] [core] [error]", "[tolva_launcher_lib] [error]");
    // the first group that names one decides.
    if (!level_seen) {
      const auto level = level_of(group.substr(0, group.size() - 1));
      if (level == Level::error) return std::nullopt;
      level_seen = level == Level::other;
    }
    if (!thread_tag(group)) message += group;
    rest.remove_prefix(end + 2);
  }
  message += rest;
  if (!level_seen && level_of(message) == Level::error) return std::nullopt;
  return LineKey{fold_numbers(message), stamp};
}

namespace {

// Saturating counters of line keys by two hashes: a key seen more than 200
// times has both its counters above 200, so only such keys need exact
// counting, and few others pass.
class Sketch {
 public:
  Sketch() : a_(kSize, 0), b_(kSize, 0) {}
  void add(std::string_view key) {
    auto [x, y] = cells(key);
    if (a_[x] < 255) ++a_[x];
    if (b_[y] < 255) ++b_[y];
  }
  bool maybe_repeated(std::string_view key) const {
    auto [x, y] = cells(key);
    return a_[x] > kRepeatThreshold && b_[y] > kRepeatThreshold;
  }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 22;
  static std::pair<std::size_t, std::size_t> cells(std::string_view key) {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    const std::uint64_t g = (h ^ h >> 29) * 0x9E3779B97F4A7C15ull;
    return {h & (kSize - 1), g >> 40 & (kSize - 1)};
  }
  std::vector<std::uint8_t> a_, b_;
};

struct Group {
  std::size_t order;  // of first appearance
  std::uint64_t count = 0;
  std::string first, last;
  std::uint64_t seen = 0;  // while writing
};

}  // namespace

ShortenCounts shorten_lines(const LineSource& lines, const LineSink& emit, const KeyCut& key_cut) {
  auto key_of = [](const LogLine& line) { return line.note || line.piece ? std::nullopt : line_key(line.text); };
  // First the sketch, then exact counts of only the keys it lets through.
  Sketch sketch;
  lines([&](const LogLine& line) {
    if (auto key = key_of(line)) sketch.add(key->key);
  });
  std::unordered_map<std::string, Group> groups;
  lines([&](const LogLine& line) {
    auto key = key_of(line);
    if (!key || !sketch.maybe_repeated(key->key)) return;
    auto [it, fresh] = groups.try_emplace(std::move(key->key), Group{groups.size()});
    if (fresh) it->second.first = key->stamp;
    ++it->second.count;
    it->second.last.assign(key->stamp);
  });
  std::erase_if(groups, [](const auto& g) { return g.second.count <= kRepeatThreshold; });
  if (groups.empty()) {
    lines(emit);
    return {};
  }

  ShortenCounts counts;
  std::string marker;
  std::uint64_t end_of_log = 0;
  lines([&](const LogLine& line) {
    end_of_log = line.next;
    auto key = key_of(line);
    auto it = key ? groups.find(key->key) : groups.end();
    if (it != groups.end()) {
      auto& group = it->second;
      const auto n = group.seen++;
      if (n >= kKeepFirst && n < group.count - kKeepLast) {
        ++counts.left_out_lines;
        if (n == kKeepFirst) {
          marker = fmt::format(
              "[... diagnostic: {} more of this line left out from here on (its last {} follow later; the end of "
              "this log counts it): {} ...]",
              group.count - kKeepFirst - kKeepLast, kKeepLast,
              key_cut ? std::string_view(it->first).substr(0, key_cut(it->first, kMarkerKeyBytes))
                      : cut_utf8(it->first, kMarkerKeyBytes));
          emit({marker, "\n", line.source, line.source, true});
        }
        return;
      }
    }
    // Every line ends with "\n" here, but a piece of a longer line keeps its place in it.
    LogLine kept = line;
    kept.end = line.piece && line.end.empty() ? "" : "\n";
    emit(kept);
  });
  std::vector<const std::pair<const std::string, Group>*> repeated;
  for (const auto& g : groups) repeated.push_back(&g);
  std::ranges::sort(repeated, [](auto* a, auto* b) {
    if (a->second.count != b->second.count) return a->second.count > b->second.count;
    return a->second.order < b->second.order;
  });
  auto note = [&](std::string text) { emit({text, "\n", end_of_log, end_of_log, true}); };
  note("");
  note(fmt::format("[... diagnostic: {} lines that repeat more than {} times were shortened; each, with its count, "
                   "first and last time (numbers of up to 7 digits as #): ...]",
                   repeated.size(), kRepeatThreshold));
  for (auto* g : repeated)
    note(fmt::format("{:>9}x  {} .. {}  {}", g->second.count, g->second.first, g->second.last, g->first));
  counts.repeated_groups = repeated.size();
  return counts;
}

Shortened shorten_repeats(std::string_view text) {
  Shortened out;
  const auto counts = shorten_lines(
      [&](const LineSink& sink) {
        std::size_t start = 0;
        while (start < text.size()) {
          auto nl = text.find('\n', start);
          const std::size_t stop = nl == std::string_view::npos ? text.size() : nl + 1;
          std::size_t text_end = nl == std::string_view::npos ? text.size() : nl;
          if (text_end > start && text[text_end - 1] == '\r') --text_end;
          sink({text.substr(start, text_end - start), text.substr(text_end, stop - text_end), start, stop, false});
          start = stop;
        }
      },
      [&](const LogLine& line) {
        out.text += line.text;
        out.text += line.end;
      });
  out.left_out_lines = counts.left_out_lines;
  out.repeated_groups = counts.repeated_groups;
  return out;
}

bool is_error_line(std::string_view line) {
  // Our programs write "[time] " and then, among at most four bracketed
  // groups, the level ("[time] [thread] [logger] [level] message"); that
  // level alone decides, whatever the message says.
  if (line.starts_with('[')) {
    if (auto close = line.find("] ", 1); close != std::string_view::npos && close > 1 && digit(line[1])) {
      std::string_view rest = line.substr(close + 2);
      for (int i = 0; i < kMaxTagGroups && rest.starts_with('['); ++i) {
        auto end = rest.find("] ");
        if (end == std::string_view::npos) break;
        const auto level = level_of(rest.substr(0, end + 1));
        if (level != Level::none) return level == Level::error;
        rest.remove_prefix(end + 2);
      }
    }
  }
  std::string lowered(line);
  for (auto& c : lowered) c = lower(c);
  return std::ranges::any_of(kCrashMarks, [&](std::string_view m) { return lowered.find(m) != std::string::npos; });
}

std::vector<std::string> error_lines(std::string_view text) {
  std::vector<std::string> found;
  for (auto line : split_lines(text))
    if (is_error_line(line)) found.emplace_back(line);
  return found;
}

}  // namespace tolva::diagnostics
