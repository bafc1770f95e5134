/*
 * Keeps the record of the last installed build and decides from it how much of the next one is
 * needed. read_state and write_state carry it between "state.json" and a BuildState by way of
 * parse_state and serialize_state. kit_status weighs that record against the current keys, game
 * hash and compiler through update_kind. Text that cannot be read or parsed gives no record, and
 * no record means a full build.
 */
#include "builder/state.h"

#include <nlohmann/json.hpp>

#include "builder/files.h"
#include "builder/strict_json.h"
#include "builder/text.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
namespace sj = strict_json;

// parse_state reads by index into this list, and a record given as an array has its values in the
// same order, so the two must change together.
constexpr std::string_view kStateFields[] = {"kitRevision", "keys", "xexSha256", "compiler", "objects"};
constexpr std::string_view kKeysFields[] = {"build", "link"};

}  // namespace

std::optional<BuildState> parse_state(std::string_view text) {
  auto root = sj::parse(text);
  if (!root) return std::nullopt;
  try {
    // Four fields are required, so an array may leave out `objects`; the list then stays empty and
    // objects_kept answers false.
    sj::Record r(*root, "BuildState", kStateFields, 4);
    BuildState s;
    s.kitRevision = sj::as_string(r.at(0));
    if (const auto* keys = r.get(1); keys && keys->type != sj::Value::Type::null) {
      sj::Record k(*keys, "KitKeys", kKeysFields, 2);
      s.keys = KitKeys{sj::as_string(k.at(0)), sj::as_string(k.at(1))};
    }
    s.xexSha256 = sj::as_string(r.at(2));
    s.compiler = sj::as_string(r.at(3));
    if (const auto* objects = r.get(4)) s.objects = sj::as_strings(*objects);
    return s;
  } catch (const sj::Error&) {
    return std::nullopt;
  }
}

std::optional<BuildState> read_state(const fs::path& work) {
  auto text = read_file(work / "state.json");
  // The parser copies bytes from 0x80 up unchecked, so the encoding is checked before it.
  if (!text || !is_utf8(*text)) return std::nullopt;
  return parse_state(*text);
}

std::string serialize_state(const BuildState& s) {
  nlohmann::ordered_json j;
  j["kitRevision"] = s.kitRevision;
  if (s.keys)
    j["keys"] = {{"build", s.keys->build}, {"link", s.keys->link}};
  else
    j["keys"] = nullptr;
  j["xexSha256"] = s.xexSha256;
  j["compiler"] = s.compiler;
  j["objects"] = s.objects;
  try {
    return j.dump(2);
  } catch (const nlohmann::json::exception&) {
    return {};
  }
}

std::expected<void, BuildError> write_state(const fs::path& work, const BuildState& state) {
  if (auto r = replace_file(work / "state.json", serialize_state(state)); !r)
    return std::unexpected(io_error(r.error()));
  return {};
}

bool objects_kept(const fs::path& work, const BuildState& state) {
  if (state.objects.empty()) return false;
  std::error_code ec;
  for (const auto& o : state.objects)
    if (!fs::is_regular_file(work / o, ec)) return false;
  return true;
}

UpdateKind update_kind(const std::optional<BuildState>& state, const KitKeys& keys, std::string_view xex_sha256,
                       std::string_view compiler, bool kept) {
  if (!state || !state->keys) return UpdateKind::full;
  // These come before the link key because a relink needs objects that still fit. With
  // build-1/link-1 recorded, build-1/link-2 gives relink and build-2/link-2 gives full.
  if (state->keys->build != keys.build || state->xexSha256 != xex_sha256 || state->compiler != compiler || !kept)
    return UpdateKind::full;
  if (state->keys->link != keys.link) return UpdateKind::relink;
  return UpdateKind::current;
}

KitStatus kit_status(const fs::path& runtime, const fs::path& work, const KitKeys& keys, std::string_view xex_sha256,
                     std::string_view compiler) {
  std::error_code ec;
  // symlink_status does not follow links, so a link named "tolva" does not count as installed.
  const bool program = fs::is_regular_file(fs::symlink_status(runtime / "tolva", ec));
  const auto record = read_state(work);
  KitStatus s{program && record && record->xexSha256 == xex_sha256};
  // Thousands of objects are looked at only when nothing else already asks for a full build.
  s.kind = update_kind(record, keys, xex_sha256, compiler, true);
  // A kind other than full implies a record with keys, which is what allows `*record` here.
  if (s.kind != UpdateKind::full) s.kind = update_kind(record, keys, xex_sha256, compiler, objects_kept(work, *record));
  if (s.kind == UpdateKind::current && !s.installed) s.kind = UpdateKind::relink;
  return s;
}

}  // namespace tolva::builder
