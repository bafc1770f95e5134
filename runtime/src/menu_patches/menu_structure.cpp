/*
 * Edits the menu lists of a coalesced section in place and adds the Perfect Ammo mutator with its
 * texts. PatchMenuStructure appends to the main menu first and gives up if that screen cannot be
 * edited; the other screens then change as the flags ask, and the result is recorded last. Row
 * positions go into the shared atomics while the edits run, but the Quit index is returned instead
 * of stored. The mutator functions do not depend on the menu edits: one extends the class list,
 * the other builds a section with the name and description.
 */
#include <algorithm>

#include "log/log.h"
#include "menu_patches/menu_patch_parts.h"
#include "rex/sdk_flags.h"

namespace tolva::menu::detail {
namespace {

constexpr const char* kMainMenu = "MAINMENUOP_MainMenu";
constexpr const char* kClientMenu = "MAINMENUOP_ClientMenu";
constexpr const char* kCampaign = "MAINMENUOP_Campaign";
constexpr const char* kCampaignStandard = "MAINMENUOP_CampaignStandard";
constexpr const char* kCampaignArcade = "MAINMENUOP_CampaignArcade";
constexpr const char* kVersus = "MAINMENUOP_VS_Competitiveness";
constexpr const char* kBastion = "MAINMENUOP_Bastion";
constexpr const char* kSiege = "MAINMENUOP_Siege";

constexpr const char16_t* kOptionsRow =
    u"(Label=\"Options\",ImagePath=\"UI_Portraits_D3.Menu.T_Portraits_MenuSections_MainMenu\",Next=MAINMENUOP_None)";
constexpr const char16_t* kQuitRow =
    u"(Label=\"TolvaQuit\",ImagePath=\"UI_Portraits_D3.Menu.T_Portraits_MenuSections_MainMenu\","
    u"Next=MAINMENUOP_None,bHaltProgression=true)";
// Keeps the label of the row it replaces and changes the target. The whole row is swapped, so
// other fields of the original are dropped.
constexpr const char16_t* kAddOnCampaignRow = u"(Label=\"CampaignDLC\",Next=MAINMENUOP_CampaignStandard)";

// Compares the full label, so a longer label that merely starts the same does not match. An entry
// without a label yields an empty string.
bool LabelIs(const std::u16string& entry, std::initializer_list<const char*> labels) {
  const std::u16string label = EntryLabel(entry);
  return std::ranges::any_of(labels, [&](const char* l) { return label == U16(l); });
}

void RemoveLabels(std::vector<std::u16string>& entries, std::initializer_list<const char*> labels) {
  std::erase_if(entries, [&](const std::u16string& e) { return LabelIs(e, labels); });
}

// "ImagePath=\"...\"," of the game row an online row stands in for, or nothing.
std::u16string Picture(const std::u16string& entry) {
  static const std::u16string marker = U16("ImagePath=\"");
  const std::size_t at = entry.find(marker);
  if (at == std::u16string::npos) return {};
  const std::size_t end = entry.find(u'"', at + marker.size());
  if (end == std::u16string::npos) return {};
  // The length includes the closing quote, and the added comma lets the result sit straight before
  // Next in OnlineRow. From (Label="A",ImagePath="P",Next=X) this gives ImagePath="P", and an
  // entry without a picture gives an empty string, which also leaves a well-formed row.
  return entry.substr(at, end - at + 1) + u",";
}

std::u16string OnlineRow(const char* label, const std::u16string& picture) {
  return U16("(Label=\"") + U16(label) + U16("\",") + picture + U16("Next=MAINMENUOP_None)");
}

// Builds an edit that swaps a row in place, so no other row moves and i is the final index. The
// edit keeps the raw pointers and a reference to the atomic, which must outlive it; the callers
// pass constants and namespace-scope atomics. If the label occurs twice, both rows are replaced
// and the later index stays.
ListEdit online_option(const char* standard, const char* label, std::atomic<int>& option) {
  return [standard, label, &option](std::vector<std::u16string>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!LabelIs(entries[i], {standard})) continue;
      entries[i] = OnlineRow(label, Picture(entries[i]));
      option.store(static_cast<int>(i));
    }
  };
}

}  // namespace

// Returns the index of the Quit row, or -1 with the section untouched when the main menu is absent
// or its list cannot be split. With rows Campaign, Versus, Calendar, DLC and removal on, the last
// two go, Options lands at 2 and Quit at 3.
int PatchMenuStructure(CoalescedSection& section) {
  const bool remove_unused = FLAGS_menu_remove_unused_storage_();
  const bool coming_soon = FLAGS_menu_coming_soon_storage_();
  const bool dlc = FLAGS_dlc_campaign_storage_();
  const bool online = FLAGS_network_mode_storage_() == "online";

  int quit_option = -1;
  // Unused rows are popped from the end only, so the rows before them keep their indexes. The loop
  // stops at the first other label, which means a Calendar row with, say, Versus after it stays.
  const bool main_menu = EditScreen(section, kMainMenu, [&](std::vector<std::u16string>& entries) {
    while (remove_unused && !entries.empty() && LabelIs(entries.back(), {"Calendar", "DLC"})) entries.pop_back();
    entries.emplace_back(kOptionsRow);
    g_options_option.store(static_cast<int>(entries.size()) - 1);
    entries.emplace_back(kQuitRow);
    quit_option = static_cast<int>(entries.size()) - 1;
  });
  if (!main_menu) return -1;

  if (remove_unused) {
    // A failed edit of this or a later screen is ignored: a bundle may lack the screen and still
    // get the rest.
    EditScreen(section, kClientMenu, [](auto& entries) { RemoveLabels(entries, {"Calendar", "DLC"}); });
    for (const char* screen : {kCampaignStandard, kCampaignArcade}) {
      EditScreen(section, screen, [](auto& entries) { RemoveLabels(entries, {"CreatePublic", "JoinPublic"}); });
    }
  }
  if (dlc) {
    EditScreen(section, kCampaign, [](std::vector<std::u16string>& entries) {
      for (std::u16string& entry : entries) {
        if (LabelIs(entry, {"CampaignDLC"})) entry = kAddOnCampaignRow;
      }
    });
  }
  if (online) {
    EditScreen(section, kVersus, [](std::vector<std::u16string>& entries) {
      auto first = std::ranges::find_if(entries, [](const auto& e) { return LabelIs(e, {"Recreational"}); });
      if (first == entries.end()) return;
      // The picture and position are taken before RemoveLabels, because erasing from the vector
      // invalidates the iterator.
      const std::u16string picture = Picture(*first);
      const std::size_t p = static_cast<std::size_t>(first - entries.begin());
      RemoveLabels(entries, {"Recreational", "Competitive"});
      // Removal can leave fewer rows than the old position. With Competitive at 0, Recreational at
      // 1 and nothing else, p is 1 but the list is then empty, so the clamp inserts at 0.
      const std::size_t at = std::min(p, entries.size());
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), OnlineRow(kVersusOnlineLabel, picture));
      g_versus_online_option.store(static_cast<int>(at));
    });
    EditScreen(section, kBastion, online_option("BastionStandard", kBastionOnlineLabel, g_bastion_online_option));
    EditScreen(section, kSiege, online_option("SiegeStandard", kProwlOnlineLabel, g_prowl_online_option));
  }
  // Disabling goes by label and touches rows still present under these names. Removal and the
  // online swaps have run by now, so with both off this greys the original rows, and otherwise
  // what is left of them.
  if (coming_soon) {
    EditScreen(section, kCampaignStandard, DisableLabels({"CreatePublic", "JoinPublic"}));
    EditScreen(section, kCampaignArcade, DisableLabels({"CreatePublic", "JoinPublic"}));
    EditScreen(section, kBastion, DisableLabels({"BastionStandard"}));
    EditScreen(section, kSiege, DisableLabels({"SiegeStandard"}));
    EditScreen(section, kVersus, DisableLabels({"Recreational", "Competitive"}));
  }
  // Must stay after the last edit, since the recorded screens are a snapshot and do not follow
  // later changes to the section.
  RecordMenuScreens(section);
  return quit_option;
}

// Texts are UTF-8, keyed by three-letter language code, and built once on the first call. The
// "int" entry has to exist: PerfectAmmoTextsSection falls back to it with at(), which throws on a
// missing key.
const std::map<std::string, MutatorTexts>& PerfectAmmoTexts() {
  static const MutatorTexts kSpanish = {
      "Munición perfecta",
      "La bonificación de una recarga activa perfecta dura hasta que gastes esas balas, en lugar de agotarse "
      "con el tiempo. Cambiar de arma sigue poniéndole fin."};
  static const std::map<std::string, MutatorTexts> texts = {
      {"int",
       {"Perfect Ammo",
        "The bonus of a perfect active reload lasts until you spend those rounds, instead of running out over "
        "time. Switching weapons still ends it."}},
      {"esn", kSpanish},
      {"esm", kSpanish},
      {"deu",
       {"Perfekte Munition",
        "Der Bonus eines perfekten aktiven Nachladens hält, bis du diese Patronen verschossen hast, statt mit der "
        "Zeit zu verfallen. Ein Waffenwechsel beendet ihn weiterhin."}},
      {"ita",
       {"Munizioni perfette",
        "Il bonus di una ricarica attiva perfetta dura finché non spari quei colpi, invece di esaurirsi col tempo. "
        "Cambiare arma lo interrompe comunque."}},
      {"fra",
       {"Munitions parfaites",
        "Le bonus d'un rechargement actif parfait dure jusqu'à ce que vous ayez tiré ces balles, au lieu de "
        "s'épuiser avec le temps. Changer d'arme y met toujours fin."}},
      {"ptb",
       {"Munição perfeita",
        "O bônus de uma recarga ativa perfeita dura até você gastar essas balas, em vez de acabar com o tempo. "
        "Trocar de arma ainda o encerra."}},
      {"pol",
       {"Idealna amunicja",
        "Premia za idealne aktywne przeładowanie trwa, dopóki nie wystrzelisz tych naboi, zamiast wygasać z "
        "czasem. Zmiana broni nadal ją kończy."}},
      {"rus",
       {"Идеальные патроны",
        "Бонус идеальной активной перезарядки действует, пока вы не израсходуете эти патроны, а не проходит со "
        "временем. Смена оружия по-прежнему его отменяет."}},
      {"cze",
       {"Dokonalá munice",
        "Bonus dokonalého aktivního přebití trvá, dokud tyto náboje nevystřílíte, místo aby časem vyprchal. "
        "Výměna zbraně ho stále ukončí."}},
      {"hun",
       {"Tökéletes lőszer",
        "A tökéletes aktív újratöltés bónusza addig tart, amíg el nem lövöd azokat a töltényeket, ahelyett hogy "
        "idővel lejárna. A fegyverváltás továbbra is véget vet neki."}},
      {"jpn",
       {"パーフェクト弾薬",
        "パーフェクトアクティブリロードのボーナスが、時間切れではなく、その弾を撃ち尽くすまで続きます。武器を持ち替えると終了します。"}},
      {"chn", {"完美彈藥", "完美主動裝填的加成會持續到你打完那些子彈為止，而不會隨時間消失。切換武器仍會使其結束。"}},
      {"kor",
       {"퍼펙트 탄약",
        "퍼펙트 액티브 재장전의 보너스가 시간이 지나 사라지지 않고 해당 탄약을 모두 쓸 때까지 유지됩니다. 무기를 바꾸면 "
        "여전히 끝납니다."}},
  };
  return texts;
}

// Adds the class once: if the section already lists it, the function returns with nothing changed,
// so patching twice is harmless to the list.
void AddPerfectAmmoMutator(CoalescedSection& section) {
  std::ptrdiff_t after = -1;
  for (std::size_t i = 0; i < section.keys.size(); ++i) {
    const CoalescedKey& key = section.keys[i];
    if (key.name.Ascii() != "MutatorClassArray") continue;
    const std::string value = key.value.Ascii();
    if (value == kPerfectAmmoMutatorClass) return;
    // The scan goes on after a match, both to find an existing entry further down and to let the
    // last duplicate of the anchor win.
    if (value == kLastEasyMutatorClass) after = static_cast<std::ptrdiff_t>(i);
  }
  CoalescedKey entry{CoalescedString::FromAscii("MutatorClassArray"),
                     CoalescedString::FromAscii(kPerfectAmmoMutatorClass)};
  if (after >= 0) {
    // Inserts directly behind the anchor: found at index 4, the new key becomes index 5 and later
    // keys shift by one.
    section.keys.insert(section.keys.begin() + after + 1, std::move(entry));
    return;
  }
  Warn("[Tolva menu] {} is not in the mutator list: Perfect ammo goes last", kLastEasyMutatorClass);
  section.keys.push_back(std::move(entry));
}

// A language missing from the table gets the "int" texts, so a section is produced for any code.
CoalescedSection PerfectAmmoTextsSection(const std::string& language) {
  const auto& table = PerfectAmmoTexts();
  auto it = table.find(language);
  const MutatorTexts& texts = it == table.end() ? table.at("int") : it->second;
  const std::string cls = kPerfectAmmoMutatorClass;
  // The section is named after the class without its package: Package.Class gives Class. Without a
  // dot, find returns npos, adding 1 wraps to 0, and the full name is kept.
  CoalescedSection section{CoalescedString::FromAscii(cls.substr(cls.find('.') + 1)), {}};
  section.keys.push_back({CoalescedString::FromAscii("MutatorName"), CoalescedString::FromUtf8(texts.name)});
  section.keys.push_back({CoalescedString::FromAscii("MutatorInfo"), CoalescedString::FromUtf8(texts.info)});
  return section;
}

}  // namespace tolva::menu::detail
