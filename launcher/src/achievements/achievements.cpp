#include "achievements/achievements.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <ranges>
#include <set>
#include <unordered_set>

#include <toml++/toml.h>

#include "builder/strict_json.h"
#include "host_env/command.h"
#include "host_env/host_env.h"
#include "settings/text.h"
#include "common/base64.h"

namespace tolva::achievements {
namespace {

namespace sj = builder::strict_json;
using ordered_json = nlohmann::ordered_json;

constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTextLanguages{{
    {"INT", "en"},
    {"JPN", "ja"},
    {"DEU", "de"},
    {"FRA", "fr"},
    {"ESN", "es"},
    {"ESM", "es"},
    {"ITA", "it"},
    {"KOR", "ko"},
    {"CHN", "zh-Hant"},
    {"PTB", "pt"},
    {"POL", "pl"},
    {"RUS", "ru"},
}};

constexpr std::array<std::string_view, 3> kExportFields = {"titleId", "languages", "achievements"};
constexpr std::array<std::string_view, 7> kAchievementFields = {"id",    "gamerscore",  "flags",     "imageId",
                                                                 "label", "description", "unachieved"};

// FILETIME of 1970-01-01 and its ticks per millisecond.
constexpr std::uint64_t kUnixEpochFiletime = 116444736000000000ull;
constexpr std::uint64_t kTicksPerMs = 10000;

constexpr std::string_view kDataUrlPrefix = "data:image/png;base64,";

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  return text;
}

bool hex8(std::string_view text) {
  return text.size() == 8 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

Texts texts_of(const sj::Value& v) {
  if (v.type != sj::Value::Type::object) throw sj::Error{"invalid type: expected a map of texts", v.pos};
  Texts out;
  for (const auto& [code, text] : v.members) out[code] = sj::as_string(text);
  return out;
}

ExportedAchievement achievement_of(const sj::Value& v) {
  if (v.type != sj::Value::Type::object) throw sj::Error{"invalid type: expected an achievement object", v.pos};
  sj::Record r(v, "ExportedAchievement", kAchievementFields, kAchievementFields.size());
  return {.id = sj::as_u32(r.at(0)),
          .gamerscore = sj::as_u32(r.at(1)),
          .flags = sj::as_u32(r.at(2)),
          .image_id = sj::as_u32(r.at(3)),
          .label = texts_of(r.at(4)),
          .description = texts_of(r.at(5)),
          .unachieved = texts_of(r.at(6))};
}

// "+7" and "07" name 7; anything else (signs, letters, overflow) none.
std::optional<std::uint32_t> unlock_id(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty() || !std::ranges::all_of(key, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t id = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return id;
}

std::optional<std::int64_t> unix_ms(std::uint64_t filetime) {
  if (filetime < kUnixEpochFiletime) return std::nullopt;
  return static_cast<std::int64_t>((filetime - kUnixEpochFiletime) / kTicksPerMs);
}

std::string status_text(const os::ExitStatus& status) {
  return status.code ? "Some(" + std::to_string(*status.code) + ")" : "None";
}

std::string limit_text(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

// The last line that begins with "{", trimmed; empty when there is none.
std::string last_object_line(std::string_view output) {
  const std::string text = settings::lossy_utf8(output);
  std::string_view found;
  for (auto part : std::views::split(std::string_view(text), '\n')) {
    std::string_view line(part.begin(), part.end());
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('{')) found = line;
  }
  return std::string(settings::trim_space(found));
}

void remove_quietly(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
}

ordered_json or_null(const auto& value) { return value ? ordered_json(*value) : ordered_json(nullptr); }

// Two gatherings at once would export into the same work folder: one export
// runs at a time, and a cache that appeared meanwhile is used as it is.
std::mutex& export_mutex() {
  static std::mutex m;
  return m;
}

std::expected<Export, std::string> cached_or_exported(const Sources& sources, const fs::path& runtime,
                                                      const fs::path& game_root, const fs::path& cache,
                                                      const std::optional<fs::path>& source) {
  std::lock_guard lock(export_mutex());
  if (auto cached = read_export(cache, source ? Source::pack : Source::game)) return *std::move(cached);
  return sources.run_export(runtime, game_root, cache, source);
}

}  // namespace

std::expected<Export, std::string> parse_export(std::string_view text, Source source) {
  auto doc = sj::parse(text);
  if (!doc) return std::unexpected(doc.error());
  try {
    if (doc->type != sj::Value::Type::object) throw sj::Error{"invalid type: expected an export object", doc->pos};
    sj::Record r(*doc, "Export", kExportFields, kExportFields.size());
    Export out{.title_id = sj::as_string(r.at(0)), .languages = sj::as_strings(r.at(1)), .achievements = {}};
    const bool may_lack_title = source == Source::pack && out.title_id.empty();
    if (!may_lack_title && !hex8(out.title_id))
      throw sj::Error{"invalid value: titleId `" + out.title_id + "`, expected eight hexadecimal digits", r.at(0).pos};
    for (const auto& item : sj::as_array(r.at(2))) out.achievements.push_back(achievement_of(item));
    return out;
  } catch (const sj::Error& e) {
    return std::unexpected(e.reason());
  }
}

std::optional<Export> read_export(const fs::path& folder, Source source) {
  auto text = read_text(folder / "achievements.json");
  if (!text) return std::nullopt;
  auto parsed = parse_export(*text, source);
  if (!parsed) return std::nullopt;
  return *std::move(parsed);
}

fs::path unlocks_path(const fs::path& saves, std::string_view title_id) {
  std::string name(title_id);
  std::ranges::transform(name, name.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
  return saves / "achievements" / (name + ".toml");
}

Unlocks parse_unlocks(std::string_view toml_text) {
  Unlocks out;
  toml::table doc;
  try {
    doc = toml::parse(toml_text);
  } catch (const toml::parse_error&) {
    return out;
  }
  const toml::table* unlocked = doc["unlocked"].as_table();
  if (!unlocked) return out;
  // Byte order of the keys: of "7" and "07" the later one wins.
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (const auto& [key, value] : *unlocked) entries.emplace_back(key.str(), &value);
  std::ranges::sort(entries, {}, &std::pair<std::string_view, const toml::node*>::first);
  for (const auto& [key, value] : entries) {
    auto id = unlock_id(key);
    if (!id) continue;
    std::uint64_t filetime = 0;
    if (const toml::table* t = value->as_table())
      if (auto ticks = (*t)["filetime"].value_exact<std::int64_t>(); ticks && *ticks >= 0)
        filetime = static_cast<std::uint64_t>(*ticks);
    out[*id] = filetime;
  }
  return out;
}

Unlocks read_unlocks(const fs::path& file) {
  auto text = read_text(file);
  if (!text) return {};
  return parse_unlocks(*text);
}

std::optional<std::string> text_language(std::string_view game_language) {
  for (auto [game, text] : kTextLanguages)
    if (game == game_language) return std::string(text);
  return std::nullopt;
}

std::optional<std::string> pick_text(const Texts& texts, std::span<const std::string> wanted) {
  auto non_empty = [&](std::string_view code) -> const std::string* {
    auto it = texts.find(std::string(code));
    return it != texts.end() && !it->second.empty() ? &it->second : nullptr;
  };
  for (const auto& code : wanted)
    if (auto* t = non_empty(code)) return *t;
  if (auto* t = non_empty("en")) return *t;
  for (const auto& [code, text] : texts)
    if (!text.empty()) return text;
  return std::nullopt;
}

std::optional<std::string> icon_data_url(const fs::path& folder, std::uint32_t image_id) {
  if (image_id == 0) return std::nullopt;
  auto bytes = read_text(folder / "icons" / (std::to_string(image_id) + ".png"));
  if (!bytes) return std::nullopt;
  return std::string(kDataUrlPrefix) +
         common::base64_encode({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
}

void to_json(ordered_json& j, const Achievement& a) {
  j = ordered_json::object();
  j["id"] = a.id;
  j["name"] = or_null(a.name);
  j["description"] = or_null(a.description);
  j["gamerscore"] = or_null(a.gamerscore);
  j["hidden"] = a.hidden;
  j["unlocked"] = a.unlocked;
  j["unlockedAt"] = or_null(a.unlocked_at);
  j["icon"] = or_null(a.icon);
}

void to_json(ordered_json& j, const AchievementsState& s) {
  using enum AchievementsState::Status;
  j = ordered_json::object();
  switch (s.status) {
    case ok:
      j["status"] = "ok";
      j["achievements"] = s.achievements;
      j["unlockedCount"] = s.unlocked_count;
      j["earnedGamerscore"] = s.earned_gamerscore;
      j["totalGamerscore"] = s.total_gamerscore;
      j["completedAt"] = or_null(s.completed_at);
      break;
    case no_game: j["status"] = "noGame"; break;
    case no_runtime: j["status"] = "noRuntime"; break;
    case unavailable:
      j["status"] = "unavailable";
      j["detail"] = s.detail;
      break;
  }
}

AchievementsState build_state(std::span<const ExportIn> exports, const Unlocks& unlocks,
                              std::span<const std::string> wanted) {
  AchievementsState state{.status = AchievementsState::Status::ok};
  bool all_unlocked = true;
  for (const auto& [exported, folder] : exports) {
    for (const auto& e : exported.achievements) {
      Achievement a{.id = e.id};
      const auto unlock = unlocks.find(e.id);
      a.unlocked = unlock != unlocks.end();
      const bool shown_locked = (e.flags & kShownLocked) != 0;
      a.hidden = !shown_locked;
      if (a.unlocked || shown_locked) {
        a.name = pick_text(e.label, wanted);
        a.description = pick_text(a.unlocked ? e.description : e.unachieved, wanted);
        a.gamerscore = e.gamerscore;
        a.icon = icon_data_url(folder, e.image_id);
      }
      if (a.unlocked) {
        a.unlocked_at = unix_ms(unlock->second);
        ++state.unlocked_count;
        state.earned_gamerscore += e.gamerscore;
        if (a.unlocked_at) state.completed_at = std::max(state.completed_at.value_or(*a.unlocked_at), *a.unlocked_at);
      } else {
        all_unlocked = false;
      }
      state.total_gamerscore += e.gamerscore;
      state.achievements.push_back(std::move(a));
    }
  }
  if (state.achievements.empty() || !all_unlocked) state.completed_at = std::nullopt;
  return state;
}

std::expected<Export, std::string> run_export(const fs::path& runtime, const fs::path& game_root, const fs::path& out,
                                              const std::optional<fs::path>& source,
                                              std::chrono::milliseconds limit) {
  const fs::path program = runtime / "tolva";
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) return std::unexpected(std::string("the runtime is not installed"));

  fs::path work = out;
  work.replace_extension("tmp");
  remove_quietly(work);

  os::Command command(program.string());
  host_env::use_host_env(command);
  command.arg("--game_data_root=" + game_root.string()).arg("--export_achievements=" + work.string());
  if (source) command.arg("--export_achievements_from=" + source->string());
  command.current_dir(runtime)
      .env("SDL_MAC_BACKGROUND_APP", "1")
      .stdin_to(os::Stdio::null)
      .stdout_to(os::Stdio::pipe)
      .stderr_to(os::Stdio::null);

  auto child = command.spawn();
  if (!child) return std::unexpected("cannot run " + program.string() + ": " + child.error());
  // Output is read while the program runs, so a full pipe never stalls it.
  auto output = child->wait_with_output(limit);
  if (!output) return std::unexpected(output.error());
  if (output->timed_out) {
    remove_quietly(work);
    return std::unexpected("the runtime did not finish the export in " + limit_text(limit));
  }
  if (output->status.success()) {
    auto exported = read_export(work, source ? Source::pack : Source::game);
    if (!exported) return std::unexpected(std::string("the runtime wrote no achievements"));
    remove_quietly(out);
    fs::rename(work, out, ec);
    if (ec) return std::unexpected(ec.message());
    return *std::move(exported);
  }
  remove_quietly(work);
  return std::unexpected("the runtime could not export the achievements (exit " + status_text(output->status) + ") " +
                         last_object_line(output->out));
}

std::expected<AchievementsState, std::string> get_achievements(const Sources& sources,
                                                               const std::optional<std::string>& game_folder,
                                                               const std::optional<std::string>& game_language,
                                                               const std::string& ui_locale) {
  using enum AchievementsState::Status;
  if (!game_folder) return AchievementsState{.status = no_game};
  const auto check = sources.check_folder(*game_folder);
  if (check.status != game_folder::FolderStatus::ok) return AchievementsState{.status = no_game};
  const fs::path game_root = check.folder;

  auto runtime = sources.runtime_dir();
  if (!runtime) return std::unexpected(runtime.error());
  auto folder = sources.achievements_dir();
  if (!folder) return std::unexpected(folder.error());
  const fs::path game_cache = *folder / check.version_id;

  auto game = read_export(game_cache);
  if (!game) {
    if (!sources.runtime_current()) return AchievementsState{.status = no_runtime};
    auto made = cached_or_exported(sources, *runtime, game_root, game_cache, std::nullopt);
    if (!made) return AchievementsState{.status = unavailable, .detail = made.error()};
    game = *std::move(made);
  }

  auto saves = sources.saves_folder();
  if (!saves) return std::unexpected(saves.error());

  std::unordered_set<std::uint32_t> base;
  for (const auto& a : game->achievements) base.insert(a.id);

  std::vector<ExportIn> exports;
  exports.emplace_back(*game, game_cache);
  for (const auto& pack : sources.installed_packs(*saves)) {
    const fs::path cache = game_cache / pack.id;
    auto exported = read_export(cache, Source::pack);
    if (!exported) {
      if (!sources.runtime_current()) continue;
      auto made = cached_or_exported(sources, *runtime, game_root, cache, pack.spa);
      if (!made) continue;
      exported = *std::move(made);
    }
    std::erase_if(exported->achievements, [&](const ExportedAchievement& a) {
      return a.id < pack.first || a.id > pack.last || base.contains(a.id);
    });
    exports.emplace_back(*std::move(exported), cache);
  }

  const Unlocks unlocks = read_unlocks(unlocks_path(*saves, game->title_id));
  std::vector<std::string> wanted;
  if (game_language)
    if (auto code = text_language(*game_language)) wanted.push_back(*code);
  wanted.push_back(ui_locale);
  return build_state(exports, unlocks, wanted);
}

}  // namespace tolva::achievements
