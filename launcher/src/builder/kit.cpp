/*
 * Turns a kit's manifest into a Kit, locates the kit folder and copies folder trees. read_kit
 * loads the text and passes it to parse_kit, where strict_json parses it, decode fills the Kit,
 * and the format and platform are compared last. Errors inside decode travel as sj::Error
 * exceptions and become wrongKit in parse_kit, so decode must run under that catch. kit_search
 * gathers the places to look in, and find_kit tests them in a fixed order.
 */
#include "builder/kit.h"

#include <cstdlib>
#include <fmt/format.h>

#include "builder/files.h"
#include "builder/strict_json.h"
#include "builder/text.h"

namespace tolva::builder {
namespace {

namespace fs = std::filesystem;
namespace sj = strict_json;

// decode reads these by index, so a name's position here must match its kit.at() number: "stage"
// is last, at 7.
constexpr std::string_view kKitFields[] = {"format", "platform", "revision", "keys",
                                           "codegen", "compile", "link", "stage"};
constexpr std::string_view kKeysFields[] = {"build", "link"};
constexpr std::string_view kCodegenFields[] = {"generator", "manifests"};
constexpr std::string_view kCompileFields[] = {"precompile", "command"};
constexpr std::string_view kLinkFields[] = {"command", "host_objects"};
constexpr std::string_view kStageFields[] = {"kind", "from", "to"};
constexpr std::string_view kDevelopmentKit = "runtime/out/kit/linux-amd64/kit";

// A stage path stays inside its folder: relative, without "..".
std::string relative_path(const sj::Value& v) {
  auto text = sj::as_string(v);
  fs::path p(text);
  bool escapes = p.is_absolute();
  // Compared part by part: "a/../b" is refused although it ends inside, while "a..b" passes as an
  // ordinary name.
  for (const auto& part : p) escapes = escapes || part == "..";
  if (escapes) throw sj::Error{fmt::format("stage path \"{}\" must stay inside its folder", text), v.pos};
  return text;
}

Kit decode(const sj::Value& root) {
  sj::Record kit(root, "Kit", kKitFields, 8);
  Kit out;
  out.format = sj::as_u32(kit.at(0));
  out.platform = sj::as_string(kit.at(1));
  out.revision = sj::as_string(kit.at(2));
  sj::Record keys(kit.at(3), "KitKeys", kKeysFields, 2);
  out.keys = {sj::as_string(keys.at(0)), sj::as_string(keys.at(1))};
  sj::Record codegen(kit.at(4), "KitCodegen", kCodegenFields, 2);
  out.codegen = {sj::as_string(codegen.at(0)), sj::as_string(codegen.at(1))};
  sj::Record compile(kit.at(5), "KitCompile", kCompileFields, 2);
  out.compile = {sj::as_strings(compile.at(0)), sj::as_strings(compile.at(1))};
  sj::Record link(kit.at(6), "KitLink", kLinkFields, 2);
  out.link = {sj::as_strings(link.at(0)), sj::as_strings(link.at(1))};
  for (const auto& entry : sj::as_array(kit.at(7))) {
    sj::Record stage(entry, "KitStage", kStageFields, 3);
    out.stage.push_back({sj::as_string(stage.at(0)), relative_path(stage.at(1)), relative_path(stage.at(2))});
  }
  return out;
}

bool is_kit_folder(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "kit.json", ec);
}

}  // namespace

std::expected<Kit, BuildError> parse_kit(std::string_view text) {
  auto root = sj::parse(text);
  if (!root) return std::unexpected(BuildError::wrong_kit(root.error()));
  Kit kit;
  try {
    kit = decode(*root);
  } catch (const sj::Error& e) {
    return std::unexpected(BuildError::wrong_kit(e.reason()));
  }
  // These checks come after decode, so a kit of format 2 whose fields decode rejects is reported
  // for those fields, not for its format.
  if (kit.format != kKitFormat)
    return std::unexpected(BuildError::wrong_kit(fmt::format("kit format {} (this launcher reads {})", kit.format, kKitFormat)));
  if (kit.platform != kPlatform)
    return std::unexpected(BuildError::wrong_kit(fmt::format("a kit for {} on {}", kit.platform, kPlatform)));
  return kit;
}

std::expected<Kit, BuildError> read_kit(const fs::path& kit) {
  auto text = read_file(kit / "kit.json");
  if (!text || !is_utf8(*text)) return std::unexpected(BuildError::of(BuildError::Kind::noKit));
  return parse_kit(*text);
}

KitSearch kit_search(std::optional<fs::path> resources) {
  KitSearch s;
  if (const char* v = std::getenv("TOLVA_KIT")) s.tolva_kit = fs::path(v);
  s.resources = std::move(resources);
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) s.executable = exe;
  return s;
}

std::optional<fs::path> find_kit(const KitSearch& s) {
  // A set TOLVA_KIT settles the search: if it holds no kit.json, the result is none and the other
  // places are not tried.
  if (s.tolva_kit) return is_kit_folder(*s.tolva_kit) ? s.tolva_kit : std::nullopt;
  if (s.resources && is_kit_folder(*s.resources / "kit")) return *s.resources / "kit";
  if (!s.executable) return std::nullopt;
  // For "/w/launcher/tolva" this tries /w/launcher, then /w, then "/", each with kDevelopmentKit
  // appended.
  for (fs::path dir = s.executable->parent_path(); !dir.empty(); dir = dir.parent_path()) {
    auto candidate = dir / kDevelopmentKit;
    // A kit found by walking up could have been planted by another user.
    if (is_kit_folder(candidate) && trusted_below(dir, kDevelopmentKit) && trusted(candidate / "kit.json"))
      return candidate;
    // The parent of "/" is "/" itself, so the empty test above never ends the walk for an absolute
    // path.
    if (dir == dir.parent_path()) break;
  }
  return std::nullopt;
}

std::optional<fs::path> find_kit(std::optional<fs::path> resources) { return find_kit(kit_search(std::move(resources))); }

std::expected<void, std::error_code> copy_tree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(ec);
  fs::directory_iterator it(from, ec), end;
  if (ec) return std::unexpected(ec);
  for (; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(ec);
    auto target = to / it->path().filename();
    // A link to a folder goes to copy_file, which fails on it, so the recursion never enters a
    // linked folder and cannot loop.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      if (auto r = copy_tree(it->path(), target); !r) return r;
    } else {
      // Files already in the target are replaced; extra ones there stay.
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
      if (ec) return std::unexpected(ec);
    }
  }
  // A failed increment moves the iterator to the end, so the loop stops and the error is only seen
  // here.
  if (ec) return std::unexpected(ec);
  return {};
}

}  // namespace tolva::builder
