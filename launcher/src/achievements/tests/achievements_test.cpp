#include <gtest/gtest.h>

#include "achievements/achievements.h"
#include "settings/tests/fixture.h"

namespace tolva::achievements {
namespace {

using ordered_json = nlohmann::ordered_json;
using settings::testing::TempDir;
using settings::testing::write_file;

constexpr std::string_view kOneAchievement =
    R"({"titleId":"4D5307E6","languages":["en","fr"],"achievements":[{"id":1,"gamerscore":20,"flags":8,)"
    R"("imageId":7,"label":{"en":"First","fr":"Premier"},"description":{"en":"Done"},"unachieved":{"en":"Do it"}}]})";

TEST(ParseExport, ReadsTheGameProgramsDocument) {
  auto parsed = parse_export(std::string(kOneAchievement) + "\n");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->title_id, "4D5307E6");
  EXPECT_EQ(parsed->languages, (std::vector<std::string>{"en", "fr"}));
  ASSERT_EQ(parsed->achievements.size(), 1u);
  const auto& a = parsed->achievements[0];
  EXPECT_EQ(std::tie(a.id, a.gamerscore, a.flags, a.image_id), std::tuple(1u, 20u, 8u, 7u));
  EXPECT_EQ(a.label, (Texts{{"en", "First"}, {"fr", "Premier"}}));
  EXPECT_EQ(a.unachieved, (Texts{{"en", "Do it"}}));
}

TEST(ParseExport, RefusesDocumentsThatAreNotExactlyTheExport) {
  const std::string entry =
      R"({"id":1,"gamerscore":2,"flags":3,"imageId":4,"label":{},"description":{},"unachieved":{}})";
  auto doc = [&](std::string title, std::string items) {
    return R"({"titleId":")" + title + R"(","languages":[],"achievements":[)" + items + "]}";
  };
  struct Case {
    std::string text;
    Source source;
    bool readable;
  };
  const Case cases[] = {
      {doc("0012abcd", entry), Source::game, true},
      {doc("0012ABCD", entry) + " \n\t", Source::game, true},
      {R"({"extra":1,"titleId":"0012ABCD","languages":[],"achievements":[]})", Source::game, true},
      {doc("", entry), Source::pack, true},
      // The title id names the unlock file: only eight hex digits pass.
      {doc("", entry), Source::game, false},
      {doc("../../x", entry), Source::game, false},
      {doc("0012ABC", entry), Source::pack, false},
      {doc("0012ABCD", entry) + "x", Source::game, false},
      {R"({"titleId":"0012ABCD","titleId":"0012ABCD","languages":[],"achievements":[]})", Source::game, false},
      {R"({"titleId":"0012ABCD","achievements":[]})", Source::game, false},
      {R"({"titleId":"0012ABCD","languages":[1],"achievements":[]})", Source::game, false},
      {doc("0012ABCD", R"({"id":1,"gamerscore":2,"flags":3,"imageId":4,"label":{},"description":{}})"), Source::game,
       false},
      {doc("0012ABCD", R"({"id":-1,"gamerscore":2,"flags":3,"imageId":4,"label":{},"description":{},"unachieved":{}})"),
       Source::game, false},
      {doc("0012ABCD", R"({"id":4294967296,"gamerscore":2,"flags":3,"imageId":4,"label":{},"description":{},"unachieved":{}})"),
       Source::game, false},
      {doc("0012ABCD", R"({"id":1.5,"gamerscore":2,"flags":3,"imageId":4,"label":{},"description":{},"unachieved":{}})"),
       Source::game, false},
      {doc("0012ABCD", R"({"id":1,"gamerscore":2,"flags":3,"imageId":4,"label":{"en":5},"description":{},"unachieved":{}})"),
       Source::game, false},
      {"[]", Source::game, false},
      {"", Source::game, false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_export(c.text, c.source).has_value(), c.readable) << c.text;
}

TEST(ReadExport, GivesNothingForAMissingOrBrokenFile) {
  TempDir dir;
  EXPECT_FALSE(read_export(dir / "none"));
  write_file(dir / "broken" / "achievements.json", "{\"titleId\":");
  EXPECT_FALSE(read_export(dir / "broken"));
  write_file(dir / "good" / "achievements.json", kOneAchievement);
  EXPECT_TRUE(read_export(dir / "good"));
}

TEST(Unlocks, TakesDecimalIdsAndTheirTimes) {
  struct Case {
    std::string toml;
    Unlocks want;
  };
  const Case cases[] = {
      {"[unlocked]\n7 = { filetime = 5 }\n\"+8\" = { filetime = 6 }\nx9 = { filetime = 1 }\n\"-1\" = { filetime = 1 }\n",
       {{7, 5}, {8, 6}}},
      // No time, a negative one or a value that is no table: unlocked at an unknown time.
      {"[unlocked]\n1 = {}\n2 = { filetime = -4 }\n3 = true\n4 = { filetime = \"9\" }\n", {{1, 0}, {2, 0}, {3, 0}, {4, 0}}},
      // Of two keys naming one id, the later in byte order wins.
      {"[unlocked]\n7 = { filetime = 1 }\n07 = { filetime = 2 }\n", {{7, 1}}},
      {"[unlocked]\n\"+7\" = { filetime = 3 }\n7 = { filetime = 1 }\n", {{7, 1}}},
      {"[unlocked]\n4294967295 = {}\n4294967296 = {}\n\"\" = {}\n\"+\" = {}\n", {{4294967295u, 0}}},
      {"unlocked = 5\n", {}},
      {"[other]\n1 = {}\n", {}},
      {"not toml = = =", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_unlocks(c.toml), c.want) << c.toml;

  TempDir dir;
  EXPECT_EQ(read_unlocks(dir / "missing.toml"), Unlocks{});
  const auto path = unlocks_path(dir.path(), "4d5307e6");
  EXPECT_EQ(path, dir / "achievements" / "4D5307E6.toml");
  write_file(path, "[unlocked]\n12 = { filetime = 116444736000000000 }\n");
  EXPECT_EQ(read_unlocks(path), (Unlocks{{12, 116444736000000000ull}}));
}

TEST(TextLanguage, MapsTheGamesUpperCaseCodes) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"INT", "en"}, {"ESN", "es"}, {"ESM", "es"}, {"CHN", "zh-Hant"}, {"RUS", "ru"},
      {"CZE", std::nullopt}, {"HUN", std::nullopt}, {"int", std::nullopt}, {"INTL", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [game, want] : cases) EXPECT_EQ(text_language(game), want) << game;
}

TEST(PickText, TriesTheWantedLanguagesThenEnglishThenAnyText) {
  struct Case {
    Texts texts;
    std::vector<std::string> wanted;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{{"de", "Hallo"}, {"en", "Hello"}}, {"fr", "de"}, "Hallo"},
      {{{"de", ""}, {"en", "Hello"}}, {"de"}, "Hello"},
      {{{"ja", "Konnichiwa"}}, {"de"}, "Konnichiwa"},
      {{{"en", ""}, {"fr", ""}}, {"fr"}, std::nullopt},
      {{}, {"en"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_text(c.texts, c.wanted), c.want);
}

TEST(IconDataUrl, EncodesTheIconFileAsBase64) {
  TempDir dir;
  write_file(dir / "icons" / "7.png", std::string("\x89PNG\r\n", 6));
  write_file(dir / "icons" / "8.png", "ab");
  write_file(dir / "icons" / "0.png", "x");
  EXPECT_EQ(icon_data_url(dir.path(), 7), "data:image/png;base64,iVBORw0K");
  EXPECT_EQ(icon_data_url(dir.path(), 8), "data:image/png;base64,YWI=");
  EXPECT_EQ(icon_data_url(dir.path(), 0), std::nullopt);
  EXPECT_EQ(icon_data_url(dir.path(), 9), std::nullopt);
}

ExportedAchievement entry(std::uint32_t id, std::uint32_t score, std::uint32_t flags, std::uint32_t image = 0) {
  return {.id = id, .gamerscore = score, .flags = flags, .image_id = image,
          .label = {{"en", "L" + std::to_string(id)}, {"de", "DL" + std::to_string(id)}},
          .description = {{"en", "D" + std::to_string(id)}},
          .unachieved = {{"en", "U" + std::to_string(id)}}};
}

constexpr std::uint64_t kEpoch = 116444736000000000ull;

TEST(BuildState, ShowsUnlockedSecretAndLockedEntriesWithTotals) {
  TempDir dir;
  write_file(dir / "icons" / "3.png", "ab");
  Export game{.title_id = "4D5307E6", .languages = {"en"},
              .achievements = {entry(1, 10, 8, 3), entry(2, 20, 0, 3), entry(3, 30, 0), entry(4, 40, 8)}};
  const std::vector<ExportIn> exports{{game, dir.path()}};
  const Unlocks unlocks{{1, kEpoch + 12345 * 10000}, {3, 0}};
  const std::vector<std::string> wanted{"de"};
  const auto state = build_state(exports, unlocks, wanted);
  ASSERT_EQ(state.achievements.size(), 4u);
  EXPECT_EQ(state.achievements[0], (Achievement{.id = 1, .name = "DL1", .description = "D1", .gamerscore = 10,
                                                .hidden = false, .unlocked = true, .unlocked_at = 12345,
                                                .icon = "data:image/png;base64,YWI="}));
  // A secret locked achievement shows nothing but still counts in the total.
  EXPECT_EQ(state.achievements[1], (Achievement{.id = 2, .hidden = true}));
  // A secret one once unlocked is shown, still marked hidden; time 0 is no time.
  EXPECT_EQ(state.achievements[2], (Achievement{.id = 3, .name = "DL3", .description = "D3", .gamerscore = 30,
                                                .hidden = true, .unlocked = true}));
  EXPECT_EQ(state.achievements[3], (Achievement{.id = 4, .name = "DL4", .description = "U4", .gamerscore = 40}));
  EXPECT_EQ(state.unlocked_count, 2u);
  EXPECT_EQ(state.earned_gamerscore, 40u);
  EXPECT_EQ(state.total_gamerscore, 100u);
  EXPECT_EQ(state.completed_at, std::nullopt);

  const auto j = ordered_json(state);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "achievements", "unlockedCount", "earnedGamerscore",
                                            "totalGamerscore", "completedAt"}));
  EXPECT_EQ(j["achievements"][1].dump(),
            R"({"id":2,"name":null,"description":null,"gamerscore":null,"hidden":true,"unlocked":false,)"
            R"("unlockedAt":null,"icon":null})");
}

TEST(BuildState, CompletedAtIsTheLatestUnlockOnceEverythingIsUnlocked) {
  struct Case {
    std::vector<ExportedAchievement> list;
    Unlocks unlocks;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {{entry(1, 1, 8), entry(2, 1, 8)}, {{1, kEpoch + 50000}, {2, kEpoch + 20000}}, 5},
      {{entry(1, 1, 8), entry(2, 1, 8)}, {{1, kEpoch + 50000}, {2, 0}}, 5},
      {{entry(1, 1, 8), entry(2, 1, 8)}, {{1, 0}, {2, 0}}, std::nullopt},
      {{entry(1, 1, 8), entry(2, 1, 8)}, {{1, kEpoch + 50000}}, std::nullopt},
      {{}, {{1, kEpoch}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::vector<ExportIn> exports{{Export{.title_id = "00000001", .languages = {}, .achievements = c.list}, {}}};
    EXPECT_EQ(build_state(exports, c.unlocks, {}).completed_at, c.want);
  }
}

TEST(BuildState, SumsWrapAtThirtyTwoBits) {
  const std::vector<ExportIn> exports{
      {Export{.title_id = "00000001", .languages = {}, .achievements = {entry(1, 0xFFFFFFFF, 8), entry(2, 2, 8)}}, {}}};
  const auto state = build_state(exports, {{1, 0}, {2, 0}}, {});
  EXPECT_EQ(state.total_gamerscore, 1u);
  EXPECT_EQ(state.earned_gamerscore, 1u);
}

TEST(AchievementsStateJson, TagsEachKind) {
  using enum AchievementsState::Status;
  EXPECT_EQ(ordered_json(AchievementsState{.status = no_game}).dump(), R"({"status":"noGame"})");
  EXPECT_EQ(ordered_json(AchievementsState{.status = no_runtime}).dump(), R"({"status":"noRuntime"})");
  EXPECT_EQ(ordered_json(AchievementsState{.status = unavailable, .detail = "why"}).dump(),
            R"({"status":"unavailable","detail":"why"})");
  EXPECT_EQ(ordered_json(AchievementsState{.status = ok}).dump(),
            R"({"status":"ok","achievements":[],"unlockedCount":0,"earnedGamerscore":0,"totalGamerscore":0,)"
            R"("completedAt":null})");
}

// The gathering with fake neighbours: exports are written by a fake run that
// records what it was asked.
struct World {
  TempDir dir;
  game_folder::FolderStatus folder_status = game_folder::FolderStatus::ok;
  bool current = true;
  std::vector<PackAchievements> packs;
  std::map<std::string, std::string> exports_by_source;  // "" for the game
  std::vector<std::string> runs;

  Sources sources() {
    return Sources{
        .check_folder =
            [this](const fs::path& p) {
              return game_folder::FolderCheck{.status = folder_status, .folder = p.string(), .version_id = "world"};
            },
        .runtime_dir = [this]() -> std::expected<fs::path, std::string> { return dir / "runtime"; },
        .achievements_dir = [this]() -> std::expected<fs::path, std::string> { return dir / "achievements"; },
        .saves_folder = [this]() -> std::expected<fs::path, std::string> { return dir / "saves"; },
        .runtime_current = [this] { return current; },
        .installed_packs = [this](const fs::path&) { return packs; },
        .run_export = [this](const fs::path&, const fs::path&, const fs::path& out,
                             const std::optional<fs::path>& source) -> std::expected<Export, std::string> {
          const std::string key = source ? source->filename().string() : "";
          runs.push_back(out.lexically_relative(dir.path()).string());
          auto it = exports_by_source.find(key);
          if (it == exports_by_source.end()) return std::unexpected(std::string("no such export"));
          write_file(out / "achievements.json", it->second);
          return *parse_export(it->second, source ? Source::pack : Source::game);
        },
    };
  }
};

std::string export_doc(std::string title, std::vector<std::uint32_t> ids) {
  std::string items;
  for (auto id : ids) {
    if (!items.empty()) items += ",";
    items += R"({"id":)" + std::to_string(id) +
             R"(,"gamerscore":5,"flags":8,"imageId":0,"label":{"en":"E","de":"G"},"description":{"en":"d"},"unachieved":{"en":"u"}})";
  }
  return R"({"titleId":")" + title + R"(","languages":["en"],"achievements":[)" + items + "]}";
}

std::vector<std::uint32_t> ids(const AchievementsState& s) {
  std::vector<std::uint32_t> out;
  for (const auto& a : s.achievements) out.push_back(a.id);
  return out;
}

TEST(GetAchievements, AnswersNoGameNoRuntimeAndUnavailable) {
  using enum AchievementsState::Status;
  {
    World w;
    auto s = get_achievements(w.sources(), std::nullopt, std::nullopt, "en");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, no_game);
  }
  for (auto status : {game_folder::FolderStatus::wrong_game, game_folder::FolderStatus::unsupported_version}) {
    World w;
    w.folder_status = status;
    EXPECT_EQ(get_achievements(w.sources(), "/game", std::nullopt, "en")->status, no_game);
  }
  {
    World w;
    w.current = false;
    EXPECT_EQ(get_achievements(w.sources(), "/game", std::nullopt, "en")->status, no_runtime);
    EXPECT_TRUE(w.runs.empty());
    // Once a current game program is there, the same call exports and answers.
    w.current = true;
    w.exports_by_source[""] = export_doc("4D5307E6", {1, 2});
    auto s = get_achievements(w.sources(), "/game", std::nullopt, "en");
    EXPECT_EQ(s->status, ok);
    EXPECT_EQ(ids(*s), (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(w.runs, (std::vector<std::string>{"achievements/world"}));
    // The cache is used from then on.
    get_achievements(w.sources(), "/game", std::nullopt, "en");
    EXPECT_EQ(w.runs.size(), 1u);
  }
  {
    World w;
    auto s = get_achievements(w.sources(), "/game", std::nullopt, "en");
    EXPECT_EQ(s->status, unavailable);
    EXPECT_EQ(s->detail, "no such export");
  }
}

TEST(GetAchievements, FailsWithTheFoldersErrors) {
  World w;
  auto sources = w.sources();
  sources.achievements_dir = []() -> std::expected<fs::path, std::string> { return std::unexpected("no home"); };
  EXPECT_EQ(get_achievements(sources, "/game", std::nullopt, "en").error(), "no home");
  sources = w.sources();
  w.exports_by_source[""] = export_doc("4D5307E6", {1});
  sources.saves_folder = []() -> std::expected<fs::path, std::string> { return std::unexpected("bad settings"); };
  EXPECT_EQ(get_achievements(sources, "/game", std::nullopt, "en").error(), "bad settings");
}

TEST(GetAchievements, AppendsPackAchievementsInsideTheirRangesOnly) {
  World w;
  w.exports_by_source[""] = export_doc("4d5307e6", {1, 2, 56});
  w.exports_by_source["veil.spa"] = export_doc("", {1, 56, 57, 65, 66});
  w.exports_by_source["iron.spa"] = export_doc("", {51, 52});
  w.packs = {{"ironBastion", w.dir / "iron.spa", 51, 55},
             {"ashenVeil", w.dir / "veil.spa", 56, 65},
             {"emberCrown", w.dir / "ember.spa", 66, 72}};  // its export fails: left out
  write_file(w.dir / "saves" / "achievements" / "4D5307E6.toml", "[unlocked]\n52 = { filetime = 1 }\n");
  auto s = get_achievements(w.sources(), "/game", "CZE", "de");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->status, AchievementsState::Status::ok);
  EXPECT_EQ(ids(*s), (std::vector<std::uint32_t>{1, 2, 56, 51, 52, 57, 65}));
  EXPECT_EQ(s->unlocked_count, 1u);
  EXPECT_EQ(s->achievements[0].name, "G");  // "CZE" has no texts: the page's locale comes first
  EXPECT_EQ(w.runs, (std::vector<std::string>{"achievements/world", "achievements/world/ironBastion",
                                              "achievements/world/ashenVeil", "achievements/world/emberCrown"}));

  // Without a current program a missing pack export is skipped, the cached ones still count.
  w.current = false;
  w.runs.clear();
  s = get_achievements(w.sources(), "/game", "ESM", "en");
  EXPECT_EQ(ids(*s), (std::vector<std::uint32_t>{1, 2, 56, 51, 52, 57, 65}));
  EXPECT_TRUE(w.runs.empty());
}

TEST(GetAchievements, PutsTheGameLanguageBeforeThePageLocale) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"DEU", "G"}, {"ESN", "E"}, {std::nullopt, "E"}, {"XXX", "E"}};
  for (const auto& [language, want] : cases) {
    World w;
    w.exports_by_source[""] = export_doc("4D5307E6", {1});
    auto s = get_achievements(w.sources(), "/game", language, "fr");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->achievements.at(0).name, want);
  }
}

}  // namespace
}  // namespace tolva::achievements
