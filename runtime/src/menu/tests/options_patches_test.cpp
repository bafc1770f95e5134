/*
 * Runs the patches that rewrite the game's configuration sections and compares the resulting keys
 * with exact text. GameOptions builds a small options menu in the game's own syntax, a patch
 * changes the section in place, and the helpers pull ids and quoted fields out of the result. The
 * menu and value name patches also record texts of the game, which ControlsTextsFromGame returns
 * afterwards, so the patch has to run before that call. Warnings are checked through the fixture's
 * log: a menu of the expected shape logs nothing.
 */
#include <fmt/format.h>

#include "menu/menu_text.h"
#include "menu_fixture.h"
#include "rex/sdk_flags.h"

namespace tolva::menu::testing {
namespace {

using detail::Quoted;

// Builders of the game's own menu definitions.
std::string Row(int psid, const std::string& label) {
  // The tooltip is derived from the label: "GORE" gets "GORE help". The mature language field is
  // written as false, so a true found after patching comes from the patch.
  return fmt::format(
      "(ProfileSettingId={},SettingDescription=\"{}\",SettingTooltip=\"{} help\",bUsesRawValue=false,"
      "bIsGlobalValue=false,bHasOnChangeCallback=false,bRequiresMatureLanguageSupport=false,Type=OST_OptionList,"
      "Slider_Minimum=0.00,Slider_Maximum=0.00,Slider_Increment=0.00)",
      psid, label, label);
}
// Joins with commas between rows only. An empty list gives an empty string, which Entry turns into
// "CategoryOptions=()".
std::string Rows(const std::vector<std::pair<int, std::string>>& rows) {
  std::string out;
  for (const auto& [psid, label] : rows) out += (out.empty() ? "" : ",") + Row(psid, label);
  return out;
}
// The callback field is pasted in as it stands, so a caller that passes one has to include the
// trailing comma.
std::string Entry(const std::string& title, const std::string& rows, const std::string& buttons,
                  const std::string& callback_field = "") {
  return fmt::format("(CategoryDescription=\"{}\",CategoryTooltip=\"{} help\",{}bIsGlobalValue=false,"
                     "CategoryOptions=({}),MenuButtons=({}))",
                     title, title, callback_field, rows, buttons);
}
std::string Button(const std::string& text, int type, const char* handler) {
  return fmt::format("(ButtonDescription=\"{}\",ButtonType={},ButtonHandler={})", text, type, handler);
}

// The defaults describe a menu that the patch accepts without a warning. A test changes single
// fields before Build to make one part of it unexpected.
struct GameOptions {
  // Four rows is the count the patch looks for; with three it keeps its own rows out of the
  // category.
  std::vector<std::pair<int, std::string>> game_rows = {{100, "SUBTITLES"}, {101, "GORE"}, {102, "HINTS"}, {103, "AIM"}};
  // These two rows are expected to move to the end of the Game category.
  std::vector<std::pair<int, std::string>> mature_rows = {{46, "MATURE"}, {37, "LANGUAGE"}};
  // Only the AUDIO entry gets these captions while the others say "BACK", so "ZURÜCK" in a patched
  // entry shows that its buttons were taken from AUDIO.
  std::string buttons = Button("ZURÜCK", 1, "OBH_MAX") + "," + Button("STANDARD", 2, "OBH_Defaults");
  // Empty by default, which lets the patch add its own callback to the controller category.
  std::string controller_callback;
  bool with_credits = true;

  CoalescedSection Build() const {
    CoalescedSection section{CoalescedString::FromAscii("UIScene_Options"), {}};
    // Key names are plain ASCII, but values go through UTF-8 because captions such as "ZURÜCK"
    // hold other characters.
    auto add = [&](const std::string& name, const std::string& value) {
      section.keys.push_back({CoalescedString::FromAscii(name), CoalescedString::FromUtf8(value)});
    };
    const std::string back = Button("BACK", 1, "OBH_MAX");
    add("OptionCategories[0]", Entry("GAME", Rows(game_rows), back));
    add("OptionCategories[1]", Entry("VIDEO", Rows({{18, "BRIGHTNESS"}, {22, "FULL"}}), back));
    add("OptionCategories[2]", Entry("AUDIO", Rows({{5, "VOLUME"}}), buttons));
    add("OptionCategories[3]", Entry("STORAGE", "", back));
    add("OptionCategories[4]",
        Entry("CONTROLLER", Rows({{2, "INVERT"}, {58, "VIBRATION"}, {375, "LAYOUT"}}), back, controller_callback));
    // Stored before index 6, so the keys are not in index order and the patch cannot rely on their
    // position.
    if (with_credits) add("OptionCategories[7]", Entry("CREDITS", "", back));
    add("OptionCategories[6]", Entry("MATURE CONTENT", Rows(mature_rows), back));
    add("OptionCategories[8]", Entry("OPTIONS", "", back + "," + Button("HELP", 4, "OBH_MAX")));
    add("SelectString", "Select");
    add("BackString", "Back");
    // A key named just "String" must not turn up among the button texts read back later.
    add("String", "too short");
    // Repeats an earlier key with another value. The later one counts: "Choose" is read back, not
    // "Select".
    add("SelectString", "Choose");
    return section;
  }
};

// Returns empty text for a missing key, which looks the same as a key with an empty value. To
// check that a key is absent, use detail::FindKey and compare with null.
std::u16string Key(const CoalescedSection& section, const std::string& name) {
  const CoalescedKey* key = detail::FindKey(section, name);
  return key ? key->value.text : std::u16string();
}
std::string Key8(const CoalescedSection& section, const std::string& name) { return Utf8(Key(section, name)); }

// Lists the setting ids in the order they appear in an entry, as text, so that both the choice of
// rows and their order can be compared.
std::vector<std::string> Psids(const std::u16string& entry) {
  std::vector<std::string> out;
  const std::string text = Utf8(entry);
  for (std::size_t at = text.find("ProfileSettingId="); at != std::string::npos;
       at = text.find("ProfileSettingId=", at + 1)) {
    // 17 is the length of "ProfileSettingId=". In "(ProfileSettingId=18," the match is at 1 and
    // the comma at 20, so 20 - 1 - 17 = 2 characters are taken: "18". This relies on a comma
    // following the id, as it does in Row.
    out.push_back(text.substr(at + 17, text.find(',', at) - at - 17));
  }
  return out;
}

GameOptions WithGameRows(std::vector<std::pair<int, std::string>> rows) {
  GameOptions game;
  game.game_rows = std::move(rows);
  return game;
}
GameOptions WithMatureRows(std::vector<std::pair<int, std::string>> rows) {
  GameOptions game;
  game.mature_rows = std::move(rows);
  return game;
}
GameOptions WithoutCredits() {
  GameOptions game;
  game.with_credits = false;
  return game;
}

using OptionsMenuPatch = OptionsTest;

TEST_F(OptionsMenuPatch, BuildsTheVideoCategoryFromTheTable) {
  CoalescedSection section = GameOptions{}.Build();
  PatchOptionsMenu(section, "int");
  const std::string video = Key8(section, "OptionCategories[1]");
  // The callback has to sit between the tooltip and bIsGlobalValue, the place where Entry pastes
  // in a callback field of the game's own.
  EXPECT_TRUE(video.starts_with("(CategoryDescription=\"VIDEO\",CategoryTooltip=\"VIDEO help\","
                                "OnSelectedCallback=\"Callback_VideoOptions\",bIsGlobalValue=false,CategoryOptions=("))
      << video;
  // The game's rows 18 and 22 come first and the added rows follow in a fixed order, which the
  // comparison also checks.
  EXPECT_EQ(Psids(Key(section, "OptionCategories[1]")),
            (std::vector<std::string>{"18", "22", "9106", "9112", "20", "21", "9113", "9114", "9115", "9116", "9117",
                                      "9118", "13", "9119", "9108", "9107", "9109", "9110", "9111"}));
  EXPECT_TRUE(video.ends_with("MenuButtons=(" + Button("ZURÜCK", 1, "OBH_MAX") + "," +
                              Button("STANDARD", 2, "OBH_Defaults") + "))"))
      << video;
  // Row 18 keeps its id but not its label: the game's "BRIGHTNESS" is replaced.
  EXPECT_EQ(Quoted(Key(section, "OptionCategories[1]"), u"SettingDescription").front(), "CALIBRATE BRIGHTNESS");
  EXPECT_TRUE(log_.texts().empty());
}

TEST_F(OptionsMenuPatch, AddsTheGameRowsAndThePortCategories) {
  CoalescedSection section = GameOptions{}.Build();
  PatchOptionsMenu(section, "deu");
  // The added row 9120 goes after the game's four rows, and the mature rows 46 and 37 come last.
  EXPECT_EQ(Psids(Key(section, "OptionCategories[0]")),
            (std::vector<std::string>{"100", "101", "102", "103", "9120", "46", "37"}));
  const std::string game = Key8(section, "OptionCategories[0]");
  EXPECT_NE(game.find("SettingDescription=\"AKTIVES NACHLADEN\""), std::string::npos);
  EXPECT_NE(game.find("bRequiresMatureLanguageSupport=true"), std::string::npos);
  EXPECT_TRUE(game.ends_with(",MenuButtons=(" + Button("BACK", 1, "OBH_MAX") + "))"));

  // The added categories take only the first of AUDIO's two buttons, so there is no "STANDARD"
  // here, unlike in the video category.
  const std::string back = "MenuButtons=(" + Button("ZURÜCK", 1, "OBH_MAX") + "))";
  // Index 5 does not exist in the built menu and has to be created. Indexes 6 and 7 replace the
  // mature content and credits entries, whose content lives on as rows in category 0 and as a
  // button in category 8.
  const struct {
    int index;
    const char* title;
    const char* callback;
  } entries[] = {
      {5, "TASTATUR UND MAUS", "Callback_ResetTutorials"},
      {6, "LOKALER KOOP", "Callback_SelectStorageLocation"},
      {7, "VERBINDUNG", "Callback_Credits"},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.index);
    const std::u16string entry = Key(section, fmt::format("OptionCategories[{}]", e.index));
    EXPECT_EQ(Quoted(entry, u"CategoryDescription"), std::vector<std::string>{e.title});
    EXPECT_EQ(Quoted(entry, u"OnSelectedCallback"), std::vector<std::string>{e.callback});
    EXPECT_NE(Utf8(entry).find("CategoryOptions=()," + back), std::string::npos);
  }
  EXPECT_EQ(Quoted(Key(section, "OptionCategories[8]"), u"ButtonDescription"),
            (std::vector<std::string>{"BACK", "HELP", "CREDITS"}));
  // The credits button has to be the last one in the list, with type 3.
  EXPECT_NE(Key8(section, "OptionCategories[8]").find(Button("CREDITS", 3, "OBH_MAX") + "))"), std::string::npos);
  EXPECT_EQ(Quoted(Key(section, "OptionCategories[4]"), u"OnSelectedCallback"),
            std::vector<std::string>{"Callback_ViewController"});
  EXPECT_EQ(Psids(Key(section, "OptionCategories[4]")), (std::vector<std::string>{"2", "58", "375"}));
  // A category the patch has no business with must come out character for character as it went in.
  EXPECT_EQ(Key8(section, "OptionCategories[3]"), Entry("STORAGE", "", Button("BACK", 1, "OBH_MAX")));
  EXPECT_TRUE(log_.texts().empty());
}

TEST_F(OptionsMenuPatch, StoresTheGameTextsForTheControlsMenu) {
  GameOptions game;
  // A callback that is already there makes the controller category unexpected. The patch must then
  // leave the whole entry alone and warn, but still carry on with the other categories.
  game.controller_callback = "OnSelectedCallback=\"Own\",";
  CoalescedSection section = game.Build();
  const std::u16string controller = Key(section, "OptionCategories[4]");
  PatchOptionsMenu(section, "esm");
  EXPECT_EQ(Key(section, "OptionCategories[4]"), controller);
  EXPECT_TRUE(log_.Contains("[Tolva options] The Controller category is not as expected in esm: it keeps its list"));
  EXPECT_EQ(Quoted(Key(section, "OptionCategories[7]"), u"CategoryDescription"), std::vector<std::string>{"CONEXIÓN"});

  FLAGS_user_language_storage_() = 5;  // Spanish: not stored under "esn", so English is looked for, then the first
  const GameControlsTexts texts = ControlsTextsFromGame();
  EXPECT_EQ(texts.controller_title, "CONTROLLER");
  EXPECT_EQ(texts.setting_labels, (std::map<int, std::string>{{2, "INVERT"}, {58, "VIBRATION"}, {375, "LAYOUT"}}));
  EXPECT_EQ(texts.buttons, (std::map<std::string, std::string>{{"BackString", "Back"}, {"SelectString", "Choose"}}));
  // Both captions come from the AUDIO entry's buttons, not from the "BackString" key.
  EXPECT_EQ(texts.back, "ZURÜCK");
  EXPECT_EQ(texts.defaults, "STANDARD");
}

TEST_F(OptionsMenuPatch, KeepsValueNamesStoredBeforeIt) {
  CoalescedSection profile{CoalescedString::FromAscii("DunProfileSettings"), {}};
  // The index of a mapping is not the setting id: mapping 1 is read back below under setting 2.
  detail::SetKey(profile, "ProfileMappings[1]", "(ValueMappings=((Id=0,Name=\"No\"),(Id=1,Name=\"Yes\")))");
  PatchValueNames(profile, "int");
  CoalescedSection section = GameOptions{}.Build();
  // Runs after PatchValueNames for the same language. It has to add its labels to the texts
  // already recorded, since replacing them would lose "No" and "Yes".
  PatchOptionsMenu(section, "int");
  const GameControlsTexts texts = ControlsTextsFromGame();
  EXPECT_EQ(texts.value_names.at(2), (std::vector<std::string>{"No", "Yes"}));
  EXPECT_EQ(texts.setting_labels.at(2), "INVERT");
}

TEST_F(OptionsMenuPatch, LeavesOutWhatTheGameDataDoesNotFit) {
  // Each case breaks one part of the menu and expects exactly one warning, with the remaining
  // parts patched as usual. With three game rows, for example, 9120 is left out but 46 and 37 are
  // still moved in.
  const struct {
    const char* what;
    GameOptions game;
    std::vector<std::string> game_psids;
    const char* warning;
  } cases[] = {
      {"three own rows", WithGameRows({{100, "A"}, {101, "B"}, {102, "C"}}), {"100", "101", "102", "46", "37"},
       "[Tolva options] The Game category has 3 rows in int, not 4: Tolva's rows stay out of it"},
      {"one mature row", WithMatureRows({{46, "MATURE"}}), {"100", "101", "102", "103", "9120"},
       "[Tolva options] The mature content category is not as expected in int: it stays out of the menu"},
      {"no credits", WithoutCredits(), {"100", "101", "102", "103", "9120", "46", "37"},
       "[Tolva options] The credits or the list of categories are not as expected in int: the credits button is "
       "left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one log, so it is emptied before each to keep the comparison with a single
    // warning exact.
    log_.sink().clear();
    CoalescedSection section = c.game.Build();
    const std::u16string list = Key(section, "OptionCategories[8]");
    PatchOptionsMenu(section, "int");
    EXPECT_EQ(Psids(Key(section, "OptionCategories[0]")), c.game_psids);
    EXPECT_EQ(log_.texts(), std::vector<std::string>{c.warning});
    // The co-op category takes over index 6 even when the mature rows there were not usable.
    EXPECT_EQ(Quoted(Key(section, "OptionCategories[6]"), u"CategoryDescription"),
              std::vector<std::string>{"LOCAL CO-OP"});
    if (!c.game.with_credits) {
      // Without a credits entry to take the caption from, the list of categories must stay
      // unchanged.
      EXPECT_EQ(Key(section, "OptionCategories[8]"), list);
    }
  }
}

TEST_F(OptionsMenuPatch, AMissingSectionGetsItsOwnDefaults) {
  CoalescedSection section{CoalescedString::FromAscii("UIScene_Options"), {}};
  PatchOptionsMenu(section, "xyz");
  const std::u16string video = Key(section, "OptionCategories[1]");
  EXPECT_EQ(Quoted(video, u"CategoryDescription"), std::vector<std::string>{"VIDEO"});
  EXPECT_EQ(Quoted(video, u"CategoryTooltip"), std::vector<std::string>{""});
  // With no game buttons to copy, the patch falls back to its own English captions, "xyz" being an
  // unknown language.
  EXPECT_EQ(Quoted(video, u"ButtonDescription"), (std::vector<std::string>{"BACK", "DEFAULTS"}));
  // The Game category is not made up when it is missing, whereas the video category is.
  EXPECT_EQ(detail::FindKey(section, "OptionCategories[0]"), nullptr);
  EXPECT_EQ(log_.texts().size(), 5u);
}

using ValueNamePatch = OptionsTest;

TEST_F(ValueNamePatch, ReplacesTheReusedGameMappings) {
  CoalescedSection section{CoalescedString::FromAscii("DunProfileSettings"), {}};
  // Mapping 15 is one the patch reuses, so the game's "Fenster" and "Voll" must be gone
  // afterwards.
  detail::SetKey(section, "ProfileMappings[15]", "(ValueMappings=((Id=0,Name=\"Fenster\"),(Id=1,Name=\"Voll\")))");
  // Empty names are still names: they are read back below as two empty strings under setting 1.
  detail::SetKey(section, "ProfileMappings[0]", "(ValueMappings=((Id=0,Name=\"\"),(Id=1,Name=\"\")))");
  detail::SetKey(section, "ProfileMappings[38]", "(ValueMappings=((Id=0,Name=\"Aus\"),(Id=1,Name=\"An\")))");
  PatchValueNames(section, "deu");
  // An existing key is rewritten where it stands, so it keeps its first place in the section.
  EXPECT_EQ(section.keys.at(0).name.Ascii(), "ProfileMappings[15]");
  EXPECT_EQ(Key8(section, "ProfileMappings[15]"), "(ValueMappings=((Id=0,Name=\"Aus\"),(Id=1,Name=\"Ein\")))");
  EXPECT_EQ(Key8(section, "ProfileMappings[11]"), "(ValueMappings=((Id=0,Name=\"Öffnen\"),(Id=1,Name=\"Öffnen\")))");
  EXPECT_EQ(Key8(section, "ProfileMappings[13]"),
            "(ValueMappings=((Id=0,Name=\"Aus\"),(Id=1,Name=\"FXAA\"),(Id=2,Name=\"FXAA extrem\")))");
  EXPECT_EQ(Key8(section, "ProfileMappings[2]"),
            "(ValueMappings=((Id=0,Name=\"Aus\"),(Id=1,Name=\"4×\"),(Id=2,Name=\"16×\")))");
  EXPECT_EQ(Key8(section, "ProfileMappings[14]"), "(ValueMappings=((Id=0,Name=\"Aus\"),(Id=1,Name=\"Ein\")))");
  EXPECT_EQ(section.keys.size(), 7u);  // three of the game's, four appended

  FLAGS_user_language_storage_() = 3;
  const GameControlsTexts texts = ControlsTextsFromGame();
  // Mappings 0 and 38 come back as settings 1 and 51. The replaced mapping 15 does not appear,
  // because its names are no longer the game's.
  EXPECT_EQ(texts.value_names, (std::map<int, std::vector<std::string>>{{1, {"", ""}}, {51, {"Aus", "An"}}}));
}

TEST_F(ValueNamePatch, AddsTheRestartPromptOnce) {
  const struct {
    const char* language;
    const char* title;
  } cases[] = {{"esm", "Reinicio necesario"}, {"xyz", "Restart required"}, {"jpn", "再起動が必要です"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    CoalescedSection section{CoalescedString::FromAscii("MessageBoxStrings"), {}};
    detail::SetKey(section, "Other", "x");
    PatchMessageBoxTexts(section, c.language);
    // The second run must find the keys of the first and not append them again: "Other" plus two
    // prompt texts makes 3 keys.
    PatchMessageBoxTexts(section, c.language);
    ASSERT_EQ(section.keys.size(), 3u);
    EXPECT_EQ(section.keys[1].name.Ascii(), kRestartTitleKey);
    EXPECT_EQ(Key8(section, kRestartTitleKey), c.title);
    EXPECT_EQ(section.keys[2].name.Ascii(), kRestartMessageKey);
    EXPECT_FALSE(Key8(section, kRestartMessageKey).empty());
  }
}

using EngineSettingsPatch = OptionsTest;

TEST_F(EngineSettingsPatch, SetsTheEngineAndNetworkKeys) {
  CoalescedSection system{CoalescedString::FromAscii("SystemSettings"), {}};
  detail::SetKey(system, "Bloom", "True");
  detail::SetKey(system, "MotionBlur", "True");
  ASSERT_TRUE(rex::cvar::SetFlagByName("motion_blur", "false"));
  PatchSystemSettings(system);
  // The existing MotionBlur key is updated in place. An appended copy would make this 3.
  EXPECT_EQ(system.keys.size(), 2u);
  EXPECT_EQ(Key8(system, "MotionBlur"), "False");
  ASSERT_TRUE(rex::cvar::SetFlagByName("motion_blur", "true"));
  // Patching again follows the flag back to true, so the key can be switched in both directions.
  PatchSystemSettings(system);
  EXPECT_EQ(Key8(system, "MotionBlur"), "True");

  CoalescedSection engine{CoalescedString::FromAscii("Engine.Engine"), {}};
  PatchEngineSettings(engine);
  EXPECT_EQ(Key8(engine, "MaxSmoothedFrameRate"), "1000");

  CoalescedSection net{CoalescedString::FromAscii("IpDrv.TcpNetDriver"), {}};
  detail::SetKey(net, "MaxClientRate", "15000");
  detail::SetKey(net, "NetServerMaxTickRate", "30");
  PatchNetDriverSettings(net);
  // Repeated on purpose: no key may be stored twice, although the log line is written on each run.
  PatchNetDriverSettings(net);
  std::vector<std::string> names;
  for (const auto& k : net.keys) names.push_back(k.name.Ascii() + "=" + Utf8(k.value.text));
  // MaxClientRate is raised from 15000, the tick rate keeps the game's 30, and the two missing
  // keys are appended in this order.
  EXPECT_EQ(names, (std::vector<std::string>{"MaxClientRate=100000", "NetServerMaxTickRate=30",
                                             "ConnectionTimeout=15.0", "MaxInternetClientRate=100000"}));
  EXPECT_EQ(log_.texts(), (std::vector<std::string>(2, "[Tolva online] Network rate per player: 100000 bytes a second")));

  CoalescedSection player{CoalescedString::FromAscii("Engine.Player"), {}};
  PatchPlayerNetSpeed(player);
  EXPECT_EQ(Key8(player, "ConfiguredLanSpeed"), "100000");
  EXPECT_EQ(Key8(player, "ConfiguredInternetSpeed"), "100000");
}

}  // namespace
}  // namespace tolva::menu::testing
