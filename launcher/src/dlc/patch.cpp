/*
 * Keeps the add-on script patch in the runtime folder in step with the game, the runtime program
 * and the installed packages. prepare_patch takes a fingerprint of the game and of the runtime,
 * lists the package names and compares all three with the manifest beside the patch. When they
 * agree, the recorded kind is the answer; otherwise the folder is cleared, the game program makes
 * the patch in a one-shot run and a new manifest is written. patch_mutex covers everything after
 * the fingerprints.
 */
#include <openssl/evp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "builder/strict_json.h"
#include "common/files.h"
#include "common/hex.h"
#include "dlc/dlc.h"
#include "dlc/locks.h"
#include "settings/text.h"

namespace tolva::dlc {

namespace {

namespace sj = builder::strict_json;
using nlohmann::ordered_json;

constexpr std::string_view kUnreadable = "the game files or the runtime cannot be read";
constexpr std::string_view kManifestFile = "dlc_patch.json";
constexpr std::string_view kPatchFile = "DunGame/Patches/ScriptPatch_DunGame.bin";
// The order matters: parse_manifest fetches the fields by their index here, and manifest_text
// writes the same four keys by name.
constexpr std::array<std::string_view, 4> kManifestFields = {"DunGame.xxx", "runtime", "packages", "kind"};

// Size and modification second of a file; none when unreadable or before 1970.
std::optional<std::string> size_and_time(const fs::path& file) {
  // A file of 1000 bytes changed at second 1700000000 gives "1000:1700000000".
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec);
}

std::optional<std::string> sha256_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 20);
  // The last read usually comes up short and ends the loop, yet its bytes still count: a file of
  // 1.5 MiB gives 1048576 bytes, then 524288 with the end-of-file flag set, and both are hashed.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad()) return std::nullopt;
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1)
      return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return std::nullopt;
  return common::hex({digest, size});
}

// Compares against kind_text, so reading and writing share one spelling. A new kind must join this
// list, or a manifest naming it will not parse.
std::optional<PatchKind> kind_from(std::string_view text) {
  for (auto kind : {PatchKind::ashen_veil, PatchKind::characters, PatchKind::none})
    if (kind_text(kind) == text) return kind;
  return std::nullopt;
}

// The names keep the sorted order of installed_packages, so the manifest's list can be compared
// element by element. The readable form matters because the JSON library throws when it dumps text
// that is not UTF-8.
std::vector<std::string> package_names(const fs::path& saves) {
  std::vector<std::string> names;
  for (const auto& folder : installed_packages(saves)) names.push_back(settings::lossy_utf8(folder.filename().string()));
  return names;
}

}  // namespace

std::mutex& patch_mutex() {
  static std::mutex m;
  return m;
}

std::string_view kind_text(PatchKind kind) {
  switch (kind) {
    case PatchKind::ashen_veil: return "ashen_veil";
    case PatchKind::characters: return "characters";
    case PatchKind::none: return "none";
  }
  return "none";
}

// Shared with the tool report: a kind text, or null for none.
std::optional<PatchKind> read_kind(const sj::Value* v) {
  if (!v || v->type == sj::Value::Type::null) return std::nullopt;
  auto kind = kind_from(sj::as_string(*v));
  // parse_manifest catches this and returns the reason, which prepare_patch treats like a missing
  // manifest.
  if (!kind) throw sj::Error{"an unknown patch kind", v->pos};
  return kind;
}

std::expected<PatchManifest, std::string> parse_manifest(std::string_view text) {
  auto value = sj::parse(text);
  if (!value) return std::unexpected(value.error());
  try {
    sj::Record record(*value, "patch manifest", kManifestFields, 2);
    PatchManifest m;
    m.game = sj::as_string(record.at(0));
    m.runtime = sj::as_string(record.at(1));
    if (auto* packages = record.get(2)) m.packages = sj::as_strings(*packages);
    m.kind = read_kind(record.get(3));
    return m;
  } catch (const sj::Error& e) {
    return std::unexpected(e.reason());
  }
}

std::string manifest_text(const PatchManifest& manifest) {
  ordered_json j = ordered_json::object();
  j["DunGame.xxx"] = manifest.game;
  j["runtime"] = manifest.runtime;
  j["packages"] = manifest.packages;
  j["kind"] = manifest.kind ? ordered_json(kind_text(*manifest.kind)) : ordered_json(nullptr);
  return j.dump(2);
}

fs::path patch_dir(const fs::path& runtime) { return runtime / "dlc" / "script-patch"; }

// An image file is told by size and time alone, a game folder by the SHA-256 of its executable.
// The "disc image " prefix keeps the two forms from ever being equal.
std::expected<std::string, std::string> game_fingerprint(const fs::path& game) {
  std::error_code ec;
  if (fs::is_regular_file(game, ec)) {
    auto st = size_and_time(game);
    if (!st) return std::unexpected(std::string(kUnreadable));
    return "disc image " + *st;
  }
  auto digest = sha256_of(game / "DunGame" / "CookedXbox360" / "DunGame.xxx");
  if (!digest) return std::unexpected(std::string(kUnreadable));
  return *digest;
}

std::expected<std::string, std::string> runtime_fingerprint(const fs::path& runtime) {
  auto st = size_and_time(runtime / "tolva");
  if (!st) return std::unexpected(std::string(kUnreadable));
  return *st;
}

std::expected<PatchKind, std::string> prepare_patch(const fs::path& runtime, const fs::path& game,
                                                    const fs::path& saves) {
  auto game_print = game_fingerprint(game);
  if (!game_print) return std::unexpected(game_print.error());
  auto runtime_print = runtime_fingerprint(runtime);
  if (!runtime_print) return std::unexpected(runtime_print.error());

  // Held through the tool run, so a second caller waits and can then reuse the manifest the first
  // one wrote.
  std::lock_guard lock(patch_mutex());
  // The kind is unknown until the tool has run, so the check below compares the other three fields
  // one by one instead of using ==, which would include it.
  const PatchManifest expected{*game_print, *runtime_print, package_names(saves), std::nullopt};
  const fs::path folder = patch_dir(runtime);
  {
    std::ifstream in(folder / kManifestFile, std::ios::binary);
    if (in) {
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto current = parse_manifest(text);
      std::error_code ec;
      // A null kind is not reused. Kind none needs no patch file, while the other kinds count only
      // if the file is still there.
      if (!in.bad() && current && current->game == expected.game && current->runtime == expected.runtime &&
          current->packages == expected.packages && current->kind &&
          (*current->kind == PatchKind::none || fs::exists(folder / kPatchFile, ec)))
        return *current->kind;
    }
  }

  std::error_code ignored;
  // The old manifest goes together with the patch it describes, so after a failed run the next
  // call finds none to match and runs the tool again.
  fs::remove_all(folder, ignored);
  auto report = run_tool(runtime,
                         {"--game_data_root=" + game.string(), "--user_data_root=" + saves.string(),
                          "--make_dlc_patch=" + folder.string()},
                         kPatchLimit);
  if (!report) return std::unexpected(report.error());
  if (!report->ok) return std::unexpected(report->error);
  // The tool's own answer wins; without one, the add-on campaign's presence decides.
  const PatchKind kind = report->kind ? *report->kind : ashen_veil(saves) ? PatchKind::ashen_veil : PatchKind::none;

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
  PatchManifest made = expected;
  made.kind = kind;
  std::string text;
  try {
    text = manifest_text(made);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // The manifest is written last and whole: a half-written one would read
  // as no manifest anyway, but a renamed one never exists half.
  auto written = common::write_atomically(folder / kManifestFile, text);
  if (!written) return std::unexpected("cannot write the patch manifest: " + written.error().error.message());
  return kind;
}

}  // namespace tolva::dlc
