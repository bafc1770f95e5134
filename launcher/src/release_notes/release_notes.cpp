/*
 * Cuts one version's section out of a changelog and turns its dash items into strings ready for
 * JSON. current() feeds the body that notes_for() finds to list_items(), and both split their text
 * through lines_of(). The lines are views into the caller's text, and only the returned strings
 * hold copies.
 */
#include "release_notes/release_notes.h"

#include "settings/text.h"

namespace tolva::release_notes {

extern const std::string_view kChangelog;  // generated from launcher/CHANGELOG.md

namespace {

using settings::trim_space;

// Lines split at "\n", without a "\r" before it.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// Keeps leading spaces, so an indented "## 0.6.0" does not match as a heading. For "  ab " the
// trimmed part starts at 2 with size 2, so the first 4 characters stay.
std::string_view trim_end(std::string_view text) {
  auto trimmed = trim_space(text);
  if (trimmed.empty()) return {};
  return text.substr(0, trimmed.data() - text.data() + trimmed.size());
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ReleaseNotes& notes) {
  j = nlohmann::ordered_json::object();
  j["version"] = notes.version;
  j["items"] = notes.items;
}

std::string_view bundled_changelog() { return kChangelog; }

std::string notes_for(std::string_view version, std::string_view changelog) {
  // The whole line has to match, so "0.7" does not find "## 0.7.0".
  const std::string heading = "## " + std::string(version);
  const auto lines = lines_of(changelog);
  auto line = lines.begin();
  while (line != lines.end() && trim_end(*line) != heading) ++line;
  if (line == lines.end()) return {};
  std::string body;
  bool first = true;
  for (++line; line != lines.end() && !line->starts_with("## "); ++line) {
    // A flag, not body.empty(), because a blank first line must still be followed by its "\n".
    if (!first) body += '\n';
    body += *line;
    first = false;
  }
  return body;
}

std::vector<std::string> list_items(std::string_view text) {
  std::vector<std::string> items;
  for (auto line : lines_of(text)) {
    if (line.starts_with("- ")) {
      items.emplace_back(trim_space(line.substr(2)));
    } else if (line.starts_with("  ") && !trim_space(line).empty()) {
      // A continuation before the first item has nothing to join, and back() needs a non-empty
      // list.
      if (items.empty()) continue;
      items.back() += ' ';
      items.back() += trim_space(line);
    }
  }
  return items;
}

std::optional<ReleaseNotes> current(std::string_view version, std::string_view changelog) {
  auto items = list_items(notes_for(version, changelog));
  if (items.empty()) return std::nullopt;
  return ReleaseNotes{std::string(version), std::move(items)};
}

}  // namespace tolva::release_notes
