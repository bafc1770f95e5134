/*
 * Walks a bundle of game files and hands each section to the patch responsible for it, chosen by
 * the file's base name, the section's name and the port's settings. PatchMenus makes two passes:
 * the first collects the names of two party options per language, the second edits the sections
 * and uses those names in the online messages. Small helpers normalise file names and set or
 * append keys. The achievement icons come from a callback that must be set before PatchMenus runs,
 * or none are added.
 */
#include <cctype>

#include "menu/options_patches.h"
#include "menu_patches/menu_patch_parts.h"
#include "rex/sdk_flags.h"

namespace tolva::menu {
namespace {

constexpr const char* kAddOnTutorials[] = {
    "DUNTUT_EliteQuakerShield",  "DUNTUT_WeapEliteVarnBow",   "DUNTUT_WeapEliteVarnPistol",
    "DUNTUT_WeapEliteVarnShotgun", "DUNTUT_WeapSkitterFinger", "DUNTUT_WeapSkitterGrenade",
    "DUNTUT_WeapSatelliteBrightfall",
};

// Holding the callback in a function-local static means it exists as soon as anyone asks for it,
// whatever order the program's globals are initialised in.
std::function<std::vector<std::string>()>& IconsSource() {
  static std::function<std::vector<std::string>()> source;
  return source;
}

std::string BaseName(const CoalescedString& path) {
  std::string name = path.Ascii();
  // tolower is undefined for negative values other than EOF, so a plain char has to pass through
  // unsigned char first.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Takes everything after the first dot: "dungame.int" gives "int", and a name without a dot gives
// an empty code.
std::string LanguageOf(const std::string& base) {
  const std::size_t dot = base.find('.');
  return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

// Changes each occurrence of the key but does not create it when it is missing.
void SetEvery(CoalescedSection& section, const char* name, const CoalescedString& value) {
  for (CoalescedKey& key : section.keys) {
    if (key.name.Ascii() == name) key.value = value;
  }
}

// Appends without looking for an existing key, which lets one name occur many times as a list, as
// the tutorial types and icons do.
void Add(CoalescedSection& section, const char* name, CoalescedString value) {
  section.keys.push_back({CoalescedString::FromAscii(name), std::move(value)});
}

}  // namespace

void SetAchievementIconsSource(std::function<std::vector<std::string>()> source) {
  IconsSource() = std::move(source);
}

int PatchMenus(Coalesced& coalesced) {
  const bool online = FLAGS_network_mode_storage_() == "online";
  const bool dlc_mounted = FLAGS_dlc_campaign_storage_();
  int quit_option = -1;
  std::map<std::string, PartyOptionNames> party_option_names;

  // Needs its own pass because a language's interface texts may come before its game texts in the
  // bundle, and the names must be known by then.
  for (const CoalescedFile& file : coalesced.files) {
    const std::string base = BaseName(file.name);
    if (!base.starts_with("dungame.")) continue;
    PartyOptionNames& names = party_option_names[LanguageOf(base)];
    for (const CoalescedSection& section : file.sections) {
      if (section.name.Ascii() != "UIScene_FrontEnd") continue;
      for (const CoalescedKey& key : section.keys) {
        const std::string name = key.name.Ascii();
        if (name == "PartyOptionJoinable") names.joinable = key.value;
        if (name == "PartyOptionInvite") names.invite = key.value;
      }
    }
  }

  for (CoalescedFile& file : coalesced.files) {
    const std::string base = BaseName(file.name);
    const bool ui_config = base == "xbox360-dunui.ini";
    const bool ui_texts = base.starts_with("dungameui.");
    const bool game_texts = base.starts_with("dungame.");
    const bool engine_config = base == "xbox360-dunengine.ini";
    const bool game_config = base == "xbox360-dungame.ini";
    const bool pawn_config = base == "dunpawn.ini";
    // Leaves untouched files out before any section name is converted and compared.
    if (!ui_config && !ui_texts && !game_texts && !engine_config && !game_config && !pawn_config) continue;
    const std::string language = (ui_texts || game_texts) ? LanguageOf(base) : std::string();

    for (CoalescedSection& section : file.sections) {
      const std::string name = section.name.Ascii();
      if (pawn_config && name == "DunGame.DunPawn_GrellRampagerBase") {
        SetEvery(section, "InvulnerabilityPercent", CoalescedString::FromAscii("0.05"));
      } else if (game_config && dlc_mounted && name == "DunGame.DunTutorialManager") {
        for (const char* type : kAddOnTutorials) {
          Add(section, "SPAutoInitiatedTutorialTypes", CoalescedString::FromAscii(type));
        }
      } else if (game_config && name == "DunGame.DunDataProvider_PlayerAchievements") {
        // Calling an empty std::function throws std::bad_function_call, so an unset source is
        // skipped.
        if (IconsSource()) {
          for (const std::string& icon : IconsSource()()) Add(section, "AchievementIcons", CoalescedString::FromUtf8(icon));
        }
      } else if (ui_config && name == "DunGame.UIWidget_MainMenu") {
        // Stays -1 if no file has this section.
        quit_option = detail::PatchMenuStructure(section);
        detail::AddPerfectAmmoMutator(section);
      } else if (game_texts && name == "UIWidget_MainMenu") {
        SetEvery(section, "OptionsButtonStr", CoalescedString::FromAscii(" "));
      } else if (game_texts && name == "UIScene_Options") {
        PatchOptionsMenu(section, language);
      } else if (game_texts && name == "DunProfileSettings") {
        PatchValueNames(section, language);
      } else if (engine_config && name == "SystemSettings") {
        PatchSystemSettings(section);
      } else if (engine_config && name == "Engine.Engine") {
        PatchEngineSettings(section);
      } else if (engine_config && online && name == "IpDrv.TcpNetDriver") {
        PatchNetDriverSettings(section);
      } else if (engine_config && online && name == "Engine.Player") {
        PatchPlayerNetSpeed(section);
      } else if (ui_texts && online && name == "MessageBoxErrorStrings") {
        // A language without a game texts file gets a default-constructed pair of names here,
        // since operator[] creates the missing record.
        PatchOnlineMessages(section, language, party_option_names[language]);
      } else if (game_texts && online && name == "UIScene_WhatsUp") {
        PatchManageInviteButtons(section, language);
      } else if ((ui_texts || game_texts) && name == "UIWidget_SmallPartyPanel") {
        PatchPartyPanelTitle(section, language);
      } else if (ui_texts && name == "MessageBoxStrings") {
        PatchMessageBoxTexts(section, language);
      } else if (ui_texts && name == "MainMenu") {
        detail::PatchMenuTexts(section, detail::TextsFor(language));
      }
    }
    // Added after the section loop, as growing the vector inside it would invalidate the reference
    // in use.
    if (game_texts) file.sections.push_back(detail::PerfectAmmoTextsSection(language));
  }
  return quit_option;
}

}  // namespace tolva::menu
