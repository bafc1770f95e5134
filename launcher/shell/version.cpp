#include "shell/version.h"

#include <charconv>
#include <tuple>
#include <vector>

namespace tolva::shell {
namespace {

bool is_number(std::string_view s) {
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool valid_identifiers(std::string_view s, bool numeric_rules) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    auto part = s.substr(start, dot == std::string_view::npos ? s.size() - start : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      all_digits = all_digits && c >= '0' && c <= '9';
    }
    if (numeric_rules && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? s.size() - start : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  auto bad = [&] { return fail("invalid version \"" + std::string(text) + "\""); };
  Version v;
  std::string_view core = text;
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false)) return bad();
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return bad();
    core = core.substr(0, dash);
  }
  auto numbers = split_dots(core);
  if (numbers.size() != 3) return bad();
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto n = numbers[i];
    if (!is_number(n)) return bad();
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), *fields[i]);
    if (ec != std::errc{} || end != n.data() + n.size()) return bad();
  }
  return v;
}

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) return c;
  if (pre.empty() || other.pre.empty()) return pre.empty() <=> other.pre.empty();
  auto a = split_dots(pre), b = split_dots(other.pre);
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool na = all_digits(a[i]), nb = all_digits(b[i]);
    if (na && nb) {
      if (auto c = a[i].size() <=> b[i].size(); c != 0) return c;  // no leading zeros
      if (auto c = a[i].compare(b[i]) <=> 0; c != 0) return c;
    } else if (na != nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a[i].compare(b[i]) <=> 0; c != 0) {
      return c;
    }
  }
  return a.size() <=> b.size();
}

std::string version_text(const Version& v) {
  auto text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) text += "-" + v.pre;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

}  // namespace tolva::shell
