#include <gtest/gtest.h>

#include "menu_patch_fixture.h"

namespace tolva::menu {
namespace {

using testing::A;
using testing::Row;
using testing::Screen;
using testing::Section;
using Strings = std::vector<std::string>;

class MenuRouter : public testing::MenuPatchTest {
 protected:
  // The icon source is set through a free function and would outlive the test that set it.
  // GoogleTest creates a fixture object per test, so clearing it here keeps one test's icons out
  // of the next.
  ~MenuRouter() override { SetAchievementIconsSource(nullptr); }
};

CoalescedFile File(const std::string& name, std::vector<CoalescedSection> sections) {
  return CoalescedFile{A(name), std::move(sections)};
}

// A bundle with one file of every kind the patch routes, in English.
Coalesced Bundle() {
  // The order of the files is fixed: the tests address them as 0 to 5, so a new file belongs at
  // the end.
  Coalesced bundle;
  bundle.files.push_back(File("..\\DunGame\\Config\\Xbox360-DunUI.ini",
                              {Section("DunGame.UIWidget_MainMenu",
                                       {{"AllOptions", Screen("MAINMENUOP_MainMenu", {Row("Campaign"), Row("Calendar")})},
                                        {"MutatorClassArray", u"DunGame.DunMut_BigExplosions"}})}));
  // The party panel is built to be too wide: a prefix of 20 plus a title of 20 makes 40. With
  // "PARTY:" the sum is 6 + 20 = 26, which fits, so the short form is the expected result.
  bundle.files.push_back(File("..\\DunGame\\Localization\\INT\\DunGameUI.INT",
                              {Section("MainMenu", {{"CampaignDLC", u"DLC"}}),
                               Section("MessageBoxErrorStrings", {{"InviteHandlingFailed_Message", u"x"},
                                                                  {"SignedOut_Title", u"x"}}),
                               Section("MessageBoxStrings", {}),
                               Section("UIWidget_SmallPartyPanel", {{"PPTitlePartyType", std::u16string(20, u'P')},
                                                                    {"PPTitleFriends", std::u16string(20, u'F')}})}));
  // The party option names live in this file, but the message that quotes them is in the file
  // before it. PatchMenus therefore can't patch the files strictly one by one in bundle order; it
  // needs the names before it writes that message.
  bundle.files.push_back(File("..\\DunGame\\Localization\\INT\\DunGame.INT",
                              {Section("UIScene_FrontEnd", {{"PartyOptionJoinable", u"Open"},
                                                            {"PartyOptionInvite", u"Closed"}}),
                               Section("UIWidget_MainMenu", {{"OptionsButtonStr", u"Options"}}),
                               Section("UIScene_WhatsUp", {{"InviteDunsButtonActive", u"x"}})}));
  // The UIWidget_MainMenu section here is a decoy: its name and key match the one in the language
  // file, but an engine config must keep its value.
  bundle.files.push_back(File("Xbox360-DunEngine.ini", {Section("IpDrv.TcpNetDriver", {{"ConnectionTimeout", u"4"}}),
                                                        Section("Engine.Player", {}), Section("UIWidget_MainMenu",
                                                                                               {{"OptionsButtonStr", u"O"}})}));
  bundle.files.push_back(File("Xbox360-DunGame.ini",
                              {Section("DunGame.DunTutorialManager", {}),
                               Section("DunGame.DunDataProvider_PlayerAchievements", {{"AchievementIcons", u"Base"}})}));
  // The same key twice in one section, as config arrays are written; both values must change. The
  // second section has the same key under another name and must not.
  bundle.files.push_back(File("DunPawn.ini", {Section("DunGame.DunPawn_GrellRampagerBase",
                                                      {{"InvulnerabilityPercent", u"0.5"}, {"InvulnerabilityPercent", u"0.6"}}),
                                              Section("DunGame.DunPawn_Other", {{"InvulnerabilityPercent", u"0.5"}})}));
  return bundle;
}

// Returns a reference into the bundle, so the bundle has to outlive it. The fallback is static for
// the same reason: a local one would be gone when the caller reads it.
const CoalescedSection& SectionOf(const Coalesced& bundle, std::size_t file, const std::string& name) {
  for (auto& s : bundle.files[file].sections) {
    if (s.name.Ascii() == name) return s;
  }
  static const CoalescedSection none;
  return none;
}

std::string ValueOf(const CoalescedSection& section, const std::string& key) {
  for (auto& k : section.keys) {
    if (k.name.Ascii() == key) return k.value.Ascii();
  }
  return "<none>";
}

// Collects all matches in file order, for keys that repeat to form a list.
Strings ValuesOf(const CoalescedSection& section, const std::string& key) {
  Strings out;
  for (auto& k : section.keys) {
    if (k.name.Ascii() == key) out.push_back(k.value.Ascii());
  }
  return out;
}

TEST_F(MenuRouter, PatchesEveryKindOfFileOnline) {
  Set("network_mode", "online");
  SetAchievementIconsSource([] { return Strings{"AV.Icon1", "AV.Icon2"}; });
  Coalesced bundle = Bundle();
  // The return value is the position of the quit row: Campaign is 0, Options 1 and TolvaQuit 2.
  // The trailing Calendar row is dropped before the two new rows are added.
  EXPECT_EQ(PatchMenus(bundle), 2);
  EXPECT_EQ(testing::Labels(testing::Value(SectionOf(bundle, 0, "DunGame.UIWidget_MainMenu"), "MAINMENUOP_MainMenu")),
            Strings({"Campaign", "Options", "TolvaQuit"}));
  EXPECT_EQ(ValuesOf(SectionOf(bundle, 0, "DunGame.UIWidget_MainMenu"), "MutatorClassArray"),
            Strings({"DunGame.DunMut_BigExplosions", "DunGame.DunMutator"}));
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "MainMenu"), "TolvaQuit"), "Quit Game");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "MainMenu"), "CampaignDLC"), "Not Installed");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "MessageBoxErrorStrings"), "SignedOut_Title"), "Cannot play online on Vastrel");
  // "Open" and "Closed" are this bundle's own names for the options, which proves that they were
  // read from the other language file and aren't fixed texts.
  EXPECT_NE(ValueOf(SectionOf(bundle, 1, "MessageBoxErrorStrings"), "InviteHandlingFailed_Message")
                .find("choose Open or Closed in the party options"),
            std::string::npos);
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "MessageBoxStrings"), "TolvaRestart_Title"), "Restart required");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "UIWidget_SmallPartyPanel"), "PPTitlePartyType"), "PARTY:");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 2, "UIWidget_MainMenu"), "OptionsButtonStr"), " ");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 2, "UIScene_WhatsUp"), "InviteDunsButtonActive"),
            "<Font:$ControllerFont>_</Font> SHOW ID");
  // The texts for the added mutator arrive as a new section at the end of the file.
  EXPECT_EQ(bundle.files[2].sections.back().name.Ascii(), "DunMutator");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 3, "IpDrv.TcpNetDriver"), "ConnectionTimeout"), "15.0");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 3, "Engine.Player"), "ConfiguredLanSpeed"), "100000");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 3, "UIWidget_MainMenu"), "OptionsButtonStr"), "O");
  // The add-on option isn't set here, so no tutorials may be added.
  EXPECT_TRUE(SectionOf(bundle, 4, "DunGame.DunTutorialManager").keys.empty());
  EXPECT_EQ(ValuesOf(SectionOf(bundle, 4, "DunGame.DunDataProvider_PlayerAchievements"), "AchievementIcons"),
            Strings({"Base", "AV.Icon1", "AV.Icon2"}));
  EXPECT_EQ(ValuesOf(SectionOf(bundle, 5, "DunGame.DunPawn_GrellRampagerBase"), "InvulnerabilityPercent"),
            Strings({"0.05", "0.05"}));
  EXPECT_EQ(ValueOf(SectionOf(bundle, 5, "DunGame.DunPawn_Other"), "InvulnerabilityPercent"), "0.5");
}

// Outside online mode the messages, invite buttons and network settings must equal those of a
// fresh bundle. The party title and the quit row don't depend on the mode and are still patched.
TEST_F(MenuRouter, OfflineLeavesTheOnlineSectionsAlone) {
  Set("network_mode", "system_link");
  Coalesced bundle = Bundle();
  const Coalesced before = Bundle();
  PatchMenus(bundle);
  // Just the first element spells out its type; the braced ones after it are converted to the same
  // pair type.
  for (auto [file, section] : {std::pair{1, "MessageBoxErrorStrings"}, {2, "UIScene_WhatsUp"},
                               {3, "IpDrv.TcpNetDriver"}, {3, "Engine.Player"}}) {
    EXPECT_EQ(SectionOf(bundle, file, section), SectionOf(before, file, section)) << section;
  }
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "UIWidget_SmallPartyPanel"), "PPTitlePartyType"), "PARTY:");
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "MainMenu"), "TolvaQuit"), "Quit Game");
}

// The add-on option has effects in two files at once: the tutorial types in the game config and
// the name of the campaign entry in the menu texts.
TEST_F(MenuRouter, AddOnCampaignAddsItsTutorials) {
  Set("dlc_campaign", "true");
  Coalesced bundle = Bundle();
  PatchMenus(bundle);
  EXPECT_EQ(ValuesOf(SectionOf(bundle, 4, "DunGame.DunTutorialManager"), "SPAutoInitiatedTutorialTypes"),
            Strings({"DUNTUT_EliteQuakerShield", "DUNTUT_WeapEliteVarnBow", "DUNTUT_WeapEliteVarnPistol",
                     "DUNTUT_WeapEliteVarnShotgun", "DUNTUT_WeapSkitterFinger", "DUNTUT_WeapSkitterGrenade",
                     "DUNTUT_WeapSatelliteBrightfall"}));
  EXPECT_EQ(ValueOf(SectionOf(bundle, 1, "MainMenu"), "CampaignDLC"), "Ashen Veil");
}

// In "dungameui.xyz.old" the language is "xyz", not "old", and the file is recognised although its
// name is in lower case. Paths with forward slashes work like the backslashed ones in Bundle.
TEST_F(MenuRouter, LanguageIsTheBaseNameAfterItsFirstDot) {
  Set("network_mode", "online");
  Coalesced bundle;
  bundle.files.push_back(File("Loc/DEU/DunGame.DEU", {Section("UIScene_FrontEnd", {{"PartyOptionJoinable", u"Offen"}}),
                                                      Section("UIScene_WhatsUp", {{"InvitePartyButtonActive", u"x"}})}));
  bundle.files.push_back(File("Loc/DEU/DunGameUI.DEU",
                              {Section("MessageBoxErrorStrings", {{"InviteHandlingFailed_Message", u"x"}})}));
  bundle.files.push_back(File("Loc/XYZ/dungameui.xyz.old",
                              {Section("MessageBoxErrorStrings", {{"InviteHandlingFailed_Message", u"x"}}),
                               Section("MainMenu", {})}));
  EXPECT_EQ(PatchMenus(bundle), -1);  // no main menu in this bundle
  EXPECT_EQ(ValueOf(SectionOf(bundle, 0, "UIScene_WhatsUp"), "InvitePartyButtonActive"),
            "<Font:$ControllerFont>`</Font> MIT CODE BEITRETEN");
  const std::string german = ValueOf(SectionOf(bundle, 1, "MessageBoxErrorStrings"), "InviteHandlingFailed_Message");
  // The German file names just the joinable option, so that placeholder is filled and {invite}
  // stays.
  EXPECT_NE(german.find("Offen oder {invite}"), std::string::npos) << german;
  const std::string other = ValueOf(SectionOf(bundle, 2, "MessageBoxErrorStrings"), "InviteHandlingFailed_Message");
  // Option names belong to their language: "xyz" gets the English message, but "Offen" must not
  // leak into it, so both placeholders remain.
  EXPECT_NE(other.find("choose {joinable} or {invite}"), std::string::npos) << other;
  EXPECT_EQ(ValueOf(SectionOf(bundle, 2, "MainMenu"), "TolvaQuit"), "Quit Game");
  EXPECT_EQ(bundle.files[0].sections.back().keys[0].value.Ascii(), "Perfekte Munition");
}

}  // namespace
}  // namespace tolva::menu
