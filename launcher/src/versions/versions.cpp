/*
 * Reads the registry of known editions from TOML text and supplies the title id in upper case.
 * Parsing throws internally, and Registry::parse turns every standard exception into an error text
 * at its edge. The bundled text takes the same path, but a failure there ends the program.
 */
#include "versions/versions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <toml++/toml.h>

#include "tolva/title.h"

namespace tolva::versions {
namespace {

// The order must match the members of KnownVersion, which parse fills by position; it also decides
// which missing key is reported first.
constexpr const char* kVersionKeys[] = {"id", "name", "media_id", "xex_sha256", "manifest"};

std::string required_string(const toml::table& table, std::string_view key, std::string_view where) {
  auto value = table.get_as<std::string>(key);
  if (!value) throw std::runtime_error(std::string(where) + " needs the string \"" + std::string(key) + "\"");
  return value->get();
}

}  // namespace

std::expected<Registry, std::string> Registry::parse(std::string_view text) {
  try {
    toml::table root = toml::parse(text);
    Registry r;
    r.title_id = required_string(root, "title_id", "the registry");
    if (const toml::node* versions = root.get("versions")) {
      const toml::array* list = versions->as_array();
      // Refuses versions = 3 and versions = ["world"], so as_table below cannot yield null.
      if (!list || !list->is_array_of_tables()) return std::unexpected("\"versions\" must be [[versions]] tables");
      for (const toml::node& node : *list) {
        const toml::table& t = *node.as_table();
        std::string fields[5];
        for (int i = 0; i < 5; ++i) fields[i] = required_string(t, kVersionKeys[i], "a [[versions]] table");
        r.versions.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
      }
    }
    return r;
  } catch (const toml::parse_error& e) {
    // parse_error is itself a std::exception, so its handler must come first or the position would
    // be lost.
    std::ostringstream s;
    s << e.description() << " at line " << e.source().begin.line << " column " << e.source().begin.column;
    return std::unexpected(s.str());
  } catch (const std::exception& e) {
    return std::unexpected(e.what());
  }
}

Registry Registry::bundled() {
  auto r = parse(bundled_text());
  if (!r) {
    std::fprintf(stderr, "versions.toml bundled with the launcher is invalid\n");
    std::abort();
  }
  return *std::move(r);
}

std::string Registry::upper_title_id() const {
  std::string upper = title_id;
  // toupper is undefined for negative values, hence the cast.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string title_folder() { return title::kFolder; }

}  // namespace tolva::versions
