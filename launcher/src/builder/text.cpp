/*
 * Turns paths into text, joins words, replaces substrings and splits text into lines.
 */
#include "builder/text.h"

namespace tolva::builder {
std::string path_text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

std::string join(const std::vector<std::string>& words, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += separator;
    out += words[i];
  }
  return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // An empty `from` matches at every position, so the loop below would never end.
  if (from.empty()) return;
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again: with a to aa, "aba" becomes "aabaa".
  for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

// The views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    // "a\r\nb\r" gives "a" and "b\r": the last return has no line feed after it.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace tolva::builder
