#pragma once
// The known-versions registry as the game folder check reads it: the game's
// title id and the known editions in registry order.
#include <string>
#include <vector>

namespace tolva::versions {

struct KnownVersion {
  std::string id{};
  std::string name{};
  std::string media_id{};    // eight hexadecimal digits
  std::string xex_sha256{};  // of the edition's whole default.xex
  std::string manifest{};
};

struct Registry {
  std::string title_id{};  // eight hexadecimal digits
  std::vector<KnownVersion> versions{};
};

}  // namespace tolva::versions
