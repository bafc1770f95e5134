/*
 * Translates between the launcher's settings record and the game program's flat TOML file. On the
 * way out, runtime_file_text parses the old text, lets apply_settings edit that document key by
 * key, and returns the whole new text without writing a file. On the way in, read_settings fills
 * the record's runtime fields from a parsed table and turns an old-style scale into a resolution
 * text. Both directions pass the overlay key through overlay_key, so an unlisted name becomes the
 * default.
 */
#include "settings/runtime_file.h"

#include <array>
#include <cstdint>

#include "settings/text.h"

namespace tolva::settings {
namespace {

// INT has no country, so it yields a language number alone. ESN and ESM share language 5 and
// differ only in country, 31 against 71.
constexpr std::array<LanguageNumbers, 14> kLanguages = {{
    {"INT", 1, std::nullopt},
    {"CZE", 1, 23},
    {"HUN", 1, 42},
    {"JPN", 2, 53},
    {"DEU", 3, 24},
    {"FRA", 4, 34},
    {"ESN", 5, 31},
    {"ESM", 5, 71},
    {"ITA", 6, 50},
    {"KOR", 7, 56},
    {"CHN", 8, 101},
    {"PTB", 9, 13},
    {"POL", 11, 82},
    {"RUS", 12, 88},
}};

// Flags the game program derives from the render resolution while it runs.
constexpr std::array<std::string_view, 4> kDerivedKeys = {
    "draw_resolution_scale_x",
    "draw_resolution_scale_y",
    "texture_cache_memory_limit_soft",
    "texture_cache_memory_limit_hard",
};

// Old-style render resolution: "draw_resolution_scale_x" without
// "render_resolution".
constexpr std::array<std::string_view, 3> kScaleResolutions = {"1280x720", "2560x1440", "3840x2160"};

// Keeps absence as absence, so that apply_settings removes the key.
std::optional<std::string> text_literal(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return toml_string(*text);
}

std::optional<std::string> read_text(const toml::table& file, std::string_view key) {
  if (const auto* value = file.get_as<std::string>(key)) return value->get();
  return std::nullopt;
}

// Scales 1 to 3 pick the entry at scale minus one: 2 gives index 1, "2560x1440". With
// `resolution_auto` set, an integer scale gives "auto" before its range is looked at; otherwise 0
// or 4 gives nothing.
std::optional<std::string> old_render_resolution(const toml::table& file, bool resolution_auto) {
  const auto* scale = file.get_as<std::int64_t>("draw_resolution_scale_x");
  if (!scale) return std::nullopt;
  if (resolution_auto) return "auto";
  const std::int64_t n = scale->get();
  if (n < 1 || n > static_cast<std::int64_t>(kScaleResolutions.size())) return std::nullopt;
  return std::string(kScaleResolutions[n - 1]);
}

}  // namespace

std::optional<LanguageNumbers> language_numbers(std::string_view code) {
  for (const auto& entry : kLanguages)
    if (entry.code == code) return entry;
  return std::nullopt;
}

// Stops at the first failing edit with the earlier ones already made in `document`;
// runtime_file_text then drops that document and returns the error.
std::expected<void, std::string> apply_settings(TomlLines& document, const Settings& settings) {
  std::optional<std::string> user_name;
  if (settings.user_name)
    if (const std::string_view name = trim_space(*settings.user_name); !name.empty()) user_name = toml_string(name);
  // An absent or unknown language removes both number keys; INT writes language 1 and removes the
  // country.
  const auto numbers = settings.game_language ? language_numbers(*settings.game_language) : std::nullopt;
  std::optional<std::string> network_mode;
  if (settings.account == "local") network_mode = toml_string("system_link");
  if (settings.account == "vastrel") network_mode = toml_string("online");

  // In this order; a key without a value is removed, unless the file's own
  // value is to stay.
  struct Edit {
    std::string_view key;
    std::optional<std::string> value;
    bool keep_when_absent = false;
  };
  // The scale key has to go: with render_resolution absent, read_settings would take a leftover
  // scale as the resolution again.
  const Edit edits[] = {
      {"gpu_plugin", toml_string("xenos")},
      {"fullscreen", settings.fullscreen ? "true" : "false"},
      {"game_data_root", text_literal(settings.game_folder)},
      {"user_name", user_name},
      {"user_language", numbers ? std::optional(std::to_string(numbers->language)) : std::nullopt},
      {"user_country", numbers && numbers->country ? std::optional(std::to_string(*numbers->country)) : std::nullopt},
      {"render_resolution", text_literal(settings.graphics.render_resolution)},
      {"network_mode", network_mode, true},
      {"bind_vastrel_overlay", toml_string(overlay_key(settings.overlay_key))},
      {kDerivedKeys[0], std::nullopt},
      {kDerivedKeys[1], std::nullopt},
      {kDerivedKeys[2], std::nullopt},
      {kDerivedKeys[3], std::nullopt},
  };
  for (const Edit& edit : edits) {
    // Only network_mode is kept: an account that is neither "local" nor "vastrel" leaves the
    // file's own line.
    if (!edit.value && edit.keep_when_absent) continue;
    if (auto done = set_or_remove(document, edit.key, edit.value); !done) return done;
  }
  return {};
}

std::expected<std::string, std::string> runtime_file_text(std::string_view old_text,
                                                          const Settings& settings,
                                                          const std::filesystem::path& origin) {
  // Text of nothing but white space is handled like an empty file: it is parsed as empty and gets
  // the header.
  const bool blank = trim_space(old_text).empty();
  auto document = TomlLines::parse(blank ? std::string_view() : old_text, origin);
  if (!document) return std::unexpected(document.error());
  if (auto applied = apply_settings(*document, settings); !applied) return std::unexpected(applied.error());
  if (!blank) return document->text();
  return std::string(kRuntimeHeader) + "\n" + document->text();
}

// A key of the wrong kind reads like a missing one, so fullscreen = "no" gives true.
void read_settings(const toml::table& file, bool resolution_auto, Settings& settings) {
  settings.game_folder = read_text(file, "game_data_root");
  settings.user_name = read_text(file, "user_name");
  const auto* fullscreen = file.get_as<bool>("fullscreen");
  settings.fullscreen = fullscreen ? fullscreen->get() : true;
  settings.graphics.render_resolution = read_text(file, "render_resolution");
  if (!settings.graphics.render_resolution)
    settings.graphics.render_resolution = old_render_resolution(file, resolution_auto);
  settings.overlay_key = overlay_key(read_text(file, "bind_vastrel_overlay"));
}

}  // namespace tolva::settings
