#include "common/paths.h"

#include <vector>

namespace tolva::common {
namespace {

// In normal form "." stands alone and ".." only leads; empty names come from a
// trailing separator.
std::vector<std::filesystem::path> names_of(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> names;
  for (const auto& name : p.lexically_normal())
    if (!name.empty() && name != ".") names.push_back(name);
  return names;
}

}  // namespace

bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (path.empty() || folder.empty() || path.is_absolute() != folder.is_absolute()) return false;
  const auto inner = names_of(path), outer = names_of(folder);
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i)
    if (inner[i] != outer[i]) return false;
  // "../../x" climbs past "..".
  return inner.size() == outer.size() || inner[outer.size()] != "..";
}

}  // namespace tolva::common
