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

constexpr std::array<std::string_view, 8> kErrorMarks{
    "] [error] ",        "] [critical] ",       "] [fatal] ",          "access violation",
    "panicked",          "title terminated",    "unhandled exception", "segmentation fault",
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

struct Group {
  std::string key;
  std::uint64_t count = 0;
  std::string_view first, last;
};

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
  for (int i = 0; i < kMaxTagGroups && rest.starts_with('['); ++i) {
    auto end = rest.find("] ");
    if (end == std::string_view::npos) break;
    auto group = rest.substr(0, end + 2);
    if (!thread_tag(group)) message += group;
    rest.remove_prefix(end + 2);
  }
  message += rest;
  for (std::string_view level : {"[error]", "[critical]", "[fatal]"})
    if (starts_with_nocase(message, level)) return std::nullopt;
  return LineKey{fold_numbers(message), stamp};
}

Shortened shorten_repeats(std::string_view text) {
  const auto lines = split_lines(text);
  std::vector<std::int64_t> group_of(lines.size(), -1);
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto key = line_key(lines[i]);
    if (!key) continue;
    auto [it, fresh] = index.try_emplace(key->key, groups.size());
    if (fresh) groups.push_back({std::move(key->key), 0, key->stamp, {}});
    auto& g = groups[it->second];
    ++g.count;
    g.last = key->stamp;
    group_of[i] = static_cast<std::int64_t>(it->second);
  }
  std::vector<std::size_t> repeated;
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (groups[g].count > kRepeatThreshold) repeated.push_back(g);
  if (repeated.empty()) return {std::string(text), 0, 0};

  std::vector<bool> is_repeated(groups.size(), false);
  for (auto g : repeated) is_repeated[g] = true;
  std::vector<std::uint64_t> seen(groups.size(), 0);
  Shortened out;
  out.text.reserve(text.size() / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto g = group_of[i];
    if (g >= 0 && is_repeated[g]) {
      const auto& group = groups[g];
      const auto n = seen[g]++;
      if (n >= kKeepFirst && n < group.count - kKeepLast) {
        ++out.left_out_lines;
        if (n == kKeepFirst)
          out.text += fmt::format(
              "[... diagnostic: {} more of this line left out from here on (its last {} follow later; the end of "
              "this log counts it): {} ...]\n",
              group.count - kKeepFirst - kKeepLast, kKeepLast, cut_utf8(group.key, kMarkerKeyBytes));
        continue;
      }
    }
    out.text += lines[i];
    out.text += '\n';
  }
  out.text += fmt::format(
      "\n[... diagnostic: {} lines that repeat more than {} times were shortened; each, with its count, first and "
      "last time (numbers of up to 7 digits as #): ...]\n",
      repeated.size(), kRepeatThreshold);
  std::ranges::stable_sort(repeated, std::greater{}, [&](std::size_t g) { return groups[g].count; });
  for (auto g : repeated)
    out.text += fmt::format("{:>9}x  {} .. {}  {}\n", groups[g].count, groups[g].first, groups[g].last, groups[g].key);
  out.repeated_groups = repeated.size();
  return out;
}

std::vector<std::string> error_lines(std::string_view text) {
  std::vector<std::string> found;
  std::string lowered;
  for (auto line : split_lines(text)) {
    lowered.assign(line);
    for (auto& c : lowered) c = lower(c);
    if (std::ranges::any_of(kErrorMarks, [&](std::string_view m) { return lowered.find(m) != std::string::npos; }))
      found.emplace_back(line);
  }
  return found;
}

}  // namespace tolva::diagnostics
