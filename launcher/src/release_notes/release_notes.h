// The launcher's own changelog, compiled into the program, and the notes of
// one version cut from it: what the running version brings, and the same
// cutting rule for the notes an update publishes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolva::release_notes {

struct ReleaseNotes {
  std::string version;
  std::vector<std::string> items;  // never empty

  bool operator==(const ReleaseNotes&) const = default;
};
void to_json(nlohmann::ordered_json& j, const ReleaseNotes& notes);

// launcher/CHANGELOG.md as it was built in.
std::string_view bundled_changelog();

// The lines of the section headed "## VERSION", up to the next "## " heading;
// empty when there is none.
std::string notes_for(std::string_view version, std::string_view changelog = bundled_changelog());

// One text per "- " item, with its two-space continuation lines joined on.
std::vector<std::string> list_items(std::string_view text);

// None when the section is missing or has no item.
std::optional<ReleaseNotes> current(std::string_view version, std::string_view changelog = bundled_changelog());

}  // namespace tolva::release_notes
