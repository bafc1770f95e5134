/*
 * Rewrites keys of the game's coalesced sections so that its own menu shows the port's options and
 * its engine uses the port's settings. PatchOptionsMenu pulls titles, labels and button captions
 * out of the section, builds new category records around them and writes these back with SetKey;
 * where a category does not look as expected, it logs a warning and leaves that part out. It and
 * PatchValueNames also save the game's own texts per language in the shared controls_texts, under
 * detail::Mutex(). They can run in either order for a language, because each keeps what the other
 * stored there. The remaining functions set a few fixed keys each.
 */
#include "menu/options_patches.h"

#include <array>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "menu/menu_text.h"
#include "menu/options_state.h"
#include "menu/pc_options.h"

namespace tolva::menu {
namespace {

using detail::ArrayEnd;
using detail::CategoryText;
using detail::kNotFound;
using detail::Quoted;
using detail::SetKey;

// Positions in the game's OptionCategories list. Category 2 is only read, for the captions of its
// buttons; 6, 7 and 8 are read for their texts and then rewritten.
constexpr int kMatureContentCategory = 6;
constexpr int kCreditsCategory = 7;
constexpr int kCategoryListButtons = 8;
constexpr int kButtonsCategory = 2;
// Setting ids by position: the first label found in the mature category belongs to 46, the second
// to 37.
constexpr std::array<int, 2> kMatureRows = {46, 37};
// Setting ids in the order of the Controller category's rows. PatchOptionsMenu pairs them with the
// labels by position, so a changed order would put labels on the wrong settings.
constexpr std::array<int, 10> kControllerRows = {2, 58, 375, 368, 59, 60, 1, 38, 39, 51};
// (psid, value mapping) of the game's controller settings.
constexpr std::array<std::pair<int, int>, 7> kControllerMappings = {
    {{1, 0}, {2, 1}, {38, 30}, {39, 31}, {51, 38}, {58, 59}, {375, 159}}};

struct TextPair8 {
  const char* title;
  const char* text;
};

// Follows the same rule as TextsFor: "esm" reads "esn", and an unknown code reads "int", which
// each table therefore has to contain.
const TextPair8& Lookup(const std::map<std::string, TextPair8>& table, const std::string& language) {
  auto it = table.find(language == "esm" ? std::string("esn") : language);
  return it == table.end() ? table.at("int") : it->second;
}

// The table is static, so the returned reference stays valid after the call.
const TextPair8& ConnectionCategoryTexts(const std::string& language) {
  static const std::map<std::string, TextPair8> table = {
      {"int", {"CONNECTION", "Your Vastrel account and how you connect to online games."}},
      {"esn", {"CONEXIÓN", "Tu cuenta de Vastrel y cómo te conectas a las partidas online."}},
      {"deu", {"VERBINDUNG", "Dein Vastrel-Konto und wie du dich mit Online-Spielen verbindest."}},
      {"ita", {"CONNESSIONE", "Il tuo account Vastrel e come ti colleghi alle partite online."}},
      {"jpn", {"接続", "Vastrel アカウントとオンラインゲームへの接続方法。"}},
      {"fra", {"CONNEXION", "Votre compte Vastrel et votre façon de rejoindre les parties en ligne."}},
      {"ptb", {"CONEXÃO", "Sua conta Vastrel e como você se conecta às partidas online."}},
      {"pol", {"POŁĄCZENIE", "Twoje konto Vastrel i sposób łączenia z grami online."}},
      {"rus", {"ПОДКЛЮЧЕНИЕ", "Ваша учётная запись Vastrel и способ подключения к играм по сети."}},
      {"cze", {"PŘIPOJENÍ", "Váš účet Vastrel a způsob připojení k online hrám."}},
      {"hun", {"KAPCSOLAT", "Az Vastrel-fiókod és az online játékokhoz való kapcsolódás módja."}},
      {"chn", {"連線", "你的 Vastrel 帳號以及連線到線上遊戲的方式。"}},
      {"kor", {"연결", "Vastrel 계정과 온라인 게임 연결 방식."}},
  };
  return Lookup(table, language);
}

const TextPair8& RestartPromptTexts(const std::string& language) {
  static const std::map<std::string, TextPair8> table = {
      {"int", {"Restart required", "Some Video changes take effect when the game restarts. Restart now?"}},
      {"esn", {"Reinicio necesario", "Algunos cambios de Vídeo se aplican al reiniciar el juego. ¿Reiniciar ahora?"}},
      {"deu",
       {"Neustart erforderlich",
        "Einige Videoänderungen werden nach einem Neustart des Spiels wirksam. Jetzt neu starten?"}},
      {"fra",
       {"Redémarrage nécessaire",
        "Certaines modifications vidéo prennent effet au redémarrage du jeu. Redémarrer maintenant ?"}},
      {"ita", {"Riavvio necessario", "Alcune modifiche video hanno effetto al riavvio del gioco. Riavviare ora?"}},
      {"ptb",
       {"Reinício necessário", "Algumas alterações de vídeo são aplicadas ao reiniciar o jogo. Reiniciar agora?"}},
      {"pol",
       {"Wymagane ponowne uruchomienie",
        "Niektóre zmiany wideo zadziałają po ponownym uruchomieniu gry. Uruchomić ponownie teraz?"}},
      {"rus",
       {"Требуется перезапуск",
        "Некоторые изменения видео вступят в силу после перезапуска игры. Перезапустить сейчас?"}},
      {"cze", {"Je nutný restart", "Některé změny videa se projeví po restartu hry. Restartovat nyní?"}},
      {"hun",
       {"Újraindítás szükséges", "Néhány videóbeállítás a játék újraindítása után lép életbe. Újraindítod most?"}},
      {"jpn", {"再起動が必要です", "一部のビデオ設定はゲームの再起動後に適用されます。今すぐ再起動しますか？"}},
      {"kor", {"다시 시작 필요", "일부 비디오 설정은 게임을 다시 시작하면 적용됩니다. 지금 다시 시작하시겠습니까?"}},
      {"chn", {"需要重新啟動", "部分視訊設定會在重新啟動遊戲後生效。要立即重新啟動嗎？"}},
  };
  return Lookup(table, language);
}

// The text goes between the quotes unchanged, so it must already be fit for a quoted value. The
// handler is written without quotes, as a bare name.
std::string Button(const std::string& text, int type, const char* handler) {
  return fmt::format("(ButtonDescription=\"{}\",ButtonType={},ButtonHandler={})", text, type, handler);
}

// rows and buttons are records joined by commas, without the parentheses around the list, which
// are added here. Empty rows give "CategoryOptions=()", and an empty callback gives an empty
// quoted value.
std::string Category(const std::string& title, const std::string& tooltip, const std::string& callback,
                     const std::string& rows, const std::string& buttons) {
  return fmt::format(
      "(CategoryDescription=\"{}\",CategoryTooltip=\"{}\",OnSelectedCallback=\"{}\",bIsGlobalValue=false,"
      "CategoryOptions=({}),MenuButtons=({}))",
      title, tooltip, callback, rows, buttons);
}

// fmt writes a bool as "true" or "false", the same spelling as the fixed fields of the record.
std::string MatureRow(int psid, const std::string& label, const std::string& tooltip, bool mature_language) {
  return fmt::format(
      "(ProfileSettingId={},SettingDescription=\"{}\",SettingTooltip=\"{}\",bUsesRawValue=false,"
      "bIsGlobalValue=false,bHasOnChangeCallback=false,bRequiresMatureLanguageSupport={},Type=OST_OptionList,"
      "Slider_Minimum=0.00,Slider_Maximum=0.00,Slider_Increment=0.00)",
      psid, label, tooltip, mature_language);
}

// Gives the first quoted value, or the fallback when the section had none, so that a missing key
// still leaves a readable caption.
std::string First(const std::vector<std::string>& values, const char* otherwise) {
  return values.empty() ? otherwise : values.front();
}

}  // namespace

// Works on the game's own records, so each text must be taken out of a category before that
// category is overwritten. The mature rows are read from entry 6 and the credits title from entry
// 7 ahead of the SetKey calls that replace them.
void PatchOptionsMenu(CoalescedSection& section, const std::string& language) {
  const OptionTexts& texts = TextsFor(language);

  // Category 2 supplies the captions in the game's language: its first button is Back, its second
  // Defaults. The English words step in when there are fewer.
  const std::vector<std::string> button_texts = Quoted(CategoryText(section, kButtonsCategory), u"ButtonDescription");
  const std::string back_text = First(button_texts, "BACK");
  const std::string defaults_text = button_texts.size() >= 2 ? button_texts[1] : "DEFAULTS";
  const std::string back = Button(back_text, 1, "OBH_MAX");
  const std::string defaults = Button(defaults_text, 2, "OBH_Defaults");

  // Video: the game's title and help line over the PC rows.
  {
    const std::u16string video = CategoryText(section, kVideoCategory);
    std::string rows;
    for (const Option& option : Options()) {
      if (option.category != kVideoCategory) continue;
      // The port's rows replace the whole Video list, so a comma goes only between rows. In the
      // Game category below, rows follow existing ones and each one starts with a comma.
      if (!rows.empty()) rows += ",";
      rows += detail::RowText(option, texts);
    }
    // Only the title and the help line survive from the game's record. The callback stays empty
    // unless the port's graphics menu is in use.
    SetKey(section, "OptionCategories[1]",
           Category(First(Quoted(video, u"CategoryDescription"), "VIDEO"), First(Quoted(video, u"CategoryTooltip"), ""),
                    UseGraphicsMenu() ? "Callback_VideoOptions" : "", rows, back + "," + defaults));
  }

  // Game: its own rows, then the port's and the two mature-content rows.
  {
    const std::u16string game16 = CategoryText(section, kGameCategory);
    // Both forms are needed: Quoted reads the UTF-16 text, while ArrayEnd and the splice work on
    // the UTF-8 one. list_end counts bytes of the UTF-8 text and must not be used on game16.
    const std::string game = Utf8(game16);
    const std::u16string mature = CategoryText(section, kMatureContentCategory);
    const std::vector<std::string> mature_labels = Quoted(mature, u"SettingDescription");
    const std::vector<std::string> mature_tooltips = Quoted(mature, u"SettingTooltip");
    std::string mature_rows;
    // Stops at the shortest of the three lists, so a category with missing labels or tooltips is
    // not read past its end.
    for (std::size_t i = 0; i < kMatureRows.size() && i < mature_labels.size() && i < mature_tooltips.size(); ++i) {
      // Only the second row, setting 37, is marked as needing mature language support.
      mature_rows += "," + MatureRow(kMatureRows[i], mature_labels[i], mature_tooltips[i], i == 1);
    }
    const std::size_t list_end = ArrayEnd(game, "CategoryOptions=(");
    // With one of the two rows missing, the other is dropped as well, so the menu gets both or
    // neither.
    if (mature_labels.size() < 2 || mature_tooltips.size() < 2) {
      Warn("[Tolva options] The mature content category is not as expected in {}: it stays out of the menu",
                   language);
      mature_rows.clear();
    }
    // The rows are counted by their descriptions. The port's rows are appended, so the first of
    // them has index kGameOwnRows only if the game has exactly that many rows of its own; on
    // another count they stay out.
    const std::size_t own_rows = Quoted(game16, u"SettingDescription").size();
    std::string port_rows;
    if (own_rows == static_cast<std::size_t>(kGameOwnRows)) {
      for (const Option& option : Options()) {
        if (option.category == kGameCategory) port_rows += "," + detail::RowText(option, texts);
      }
    } else {
      Warn("[Tolva options] The Game category has {} rows in {}, not {}: Tolva's rows stay out of it", own_rows,
                   language, kGameOwnRows);
    }
    if (list_end == kNotFound) {
      Warn("[Tolva options] The Game category is not as expected in {}: it keeps its rows", language);
    } else {
      // Inserts at the end of the option list: rows A,B become A,B,port rows,mature rows, and the
      // rest of the record follows unchanged. A wrong row count leaves out only the port's rows;
      // the mature rows are still added.
      SetKey(section, "OptionCategories[0]",
             game.substr(0, list_end) + port_rows + mature_rows + game.substr(list_end));
    }
  }

  // The mature-content entry becomes local co-op in every case.
  SetKey(section, "OptionCategories[6]",
         Category(texts.labels[kLocalCoop].title, texts.labels[kLocalCoop].help, "Callback_SelectStorageLocation", "",
                  back));

  // The credits entry becomes the connection category; the credits move to a button of the list.
  {
    // Has to be read before entry 7 is overwritten below, because the title becomes the caption of
    // the credits button.
    const std::vector<std::string> credits_title = Quoted(CategoryText(section, kCreditsCategory), u"CategoryDescription");
    const std::string list = Utf8(CategoryText(section, kCategoryListButtons));
    const std::size_t buttons_end = ArrayEnd(list, "MenuButtons=(");
    const TextPair8& connection = ConnectionCategoryTexts(language);
    // Entry 7 is replaced even when the credits button cannot be added; the check below decides
    // only about the button.
    SetKey(section, "OptionCategories[7]", Category(connection.title, connection.text, "Callback_Credits", "", back));
    if (buttons_end == kNotFound || credits_title.empty()) {
      Warn(
          "[Tolva options] The credits or the list of categories are not as expected in {}: the credits button is "
          "left out",
          language);
    } else {
      // The button goes after the ones the list already has, hence the comma in front.
      SetKey(section, "OptionCategories[8]",
             list.substr(0, buttons_end) + "," + Button(credits_title.front(), 3, "OBH_MAX") + list.substr(buttons_end));
    }
  }

  // This entry has no rows, just a callback and the Back button, like the local co-op and
  // connection entries.
  SetKey(section, "OptionCategories[5]",
         Category(texts.keyboard_mouse.title, texts.keyboard_mouse.help, "Callback_ResetTutorials", "", back));

  {
    const std::string controller = Utf8(CategoryText(section, kControllerCategory));
    const std::size_t rows_at = controller.find("CategoryOptions=(");
    // The callback is inserted right before the option list, which keeps all rows of the game. A
    // record that already names a callback is left alone, as a second one would repeat the key.
    if (rows_at != std::string::npos && controller.find("OnSelectedCallback=") == std::string::npos) {
      SetKey(section, "OptionCategories[4]",
             controller.substr(0, rows_at) + "OnSelectedCallback=\"Callback_ViewController\"," +
                 controller.substr(rows_at));
    } else {
      Warn("[Tolva options] The Controller category is not as expected in {}: it keeps its list", language);
    }
  }

  // The game's own texts the port's controls menu shows.
  GameControlsTexts controls;
  // "String" has six letters, so a length of seven or more asks for something before it: a key
  // named just "String" is passed over.
  for (const CoalescedKey& key : section.keys) {
    const std::string name = key.name.Ascii();
    if (name.size() >= 7 && name.ends_with("String")) controls.buttons[name] = Utf8(key.value.text);
  }
  // Entry 4 may have gained a callback above, but its title and row labels are the game's own.
  const std::u16string controller_text = CategoryText(section, kControllerCategory);
  controls.controller_title = First(Quoted(controller_text, u"CategoryDescription"), "CONTROLLER");
  const std::vector<std::string> row_labels = Quoted(controller_text, u"SettingDescription");
  // Label 0 goes to setting 2, label 1 to setting 58, and so on. With fewer labels than ids, the
  // last settings get no entry.
  for (std::size_t i = 0; i < kControllerRows.size() && i < row_labels.size(); ++i) {
    controls.setting_labels[kControllerRows[i]] = row_labels[i];
  }
  controls.back = back_text;
  controls.defaults = defaults_text;
  // The record is complete by now, so the lock covers only the exchange with the shared state.
  std::lock_guard lock(detail::Mutex());
  GameControlsTexts& stored = detail::State().controls_texts[language];
  // The assignment below replaces the whole record. Without this move, the value names
  // PatchValueNames may have stored for the language would be lost.
  controls.value_names = std::move(stored.value_names);
  stored = std::move(controls);
}

// Collects the game's names for the controller settings first and writes the port's mappings
// afterwards, so what is stored is the game's text even if an option were to reuse one of those
// mappings.
void PatchValueNames(CoalescedSection& section, const std::string& language) {
  std::map<int, std::vector<std::string>> value_names;
  // Setting 38, for example, is read from ProfileMappings[30]. A setting whose key is absent gets
  // no entry in the map.
  for (const auto& [psid, mapping] : kControllerMappings) {
    if (const CoalescedKey* key = detail::FindKey(section, fmt::format("ProfileMappings[{}]", mapping)))
      value_names[psid] = Quoted(key->value.text, u"Name");
  }
  {
    // Sets only value_names; the titles, labels and captions PatchOptionsMenu stored stay in
    // place.
    std::lock_guard lock(detail::Mutex());
    detail::State().controls_texts[language].value_names = std::move(value_names);
  }

  const OptionTexts& texts = TextsFor(language);
  for (const Option& option : Options()) {
    // An option without a mapping has no key to write. If it is a choice, PcOptionValueNames names
    // its values at run time.
    if (option.mapping < 0) continue;
    std::vector<const char*> names;
    switch (option.kind) {
      // Both values of an action read the same, so the row's text does not depend on the stored
      // value.
      case kAction: names = {texts.open, texts.open}; break;
      case kToggle: names = {texts.off, texts.on}; break;
      case kChoice:
        // Only these two labels have names here. Another mapped choice, like a slider, leaves the
        // list empty, and its mapping is written without records.
        if (option.label == kAntialiasing) names = {texts.off, texts.fxaa, texts.fxaa_extreme};
        if (option.label == kAnisotropic) names = {texts.off, "4\u00D7", "16\u00D7"};
        break;
      case kSlider: break;
    }
    std::string records;
    // Ids count from 0 in list order, so a toggle gets Id 0 for off and Id 1 for on. Reordering
    // the names above would change what a stored value means on screen.
    for (std::size_t id = 0; id < names.size(); ++id) {
      if (id) records += ",";
      records += fmt::format("(Id={},Name=\"{}\")", id, names[id]);
    }
    SetKey(section, fmt::format("ProfileMappings[{}]", option.mapping), "(ValueMappings=(" + records + "))");
  }
}

// Both keys carry the port's own names, shared through the header so that the code showing the
// prompt can ask for the same ones.
void PatchMessageBoxTexts(CoalescedSection& section, const std::string& language) {
  const TextPair8& prompt = RestartPromptTexts(language);
  SetKey(section, kRestartTitleKey, prompt.title);
  SetKey(section, kRestartMessageKey, prompt.text);
}

// Takes the flag as it is at the time of patching; a later change reaches this key only when the
// section is patched again.
void PatchSystemSettings(CoalescedSection& section) {
  SetKey(section, "MotionBlur", FLAGS_motion_blur_storage_() ? "True" : "False");
}

// Lifts the engine's smoothing cap well above the 30 to 120 the menu offers, so that the limit set
// by ApplyFrameRateLimit is the one that counts.
void PatchEngineSettings(CoalescedSection& section) { SetKey(section, "MaxSmoothedFrameRate", "1000"); }

// Sets the driver's side of the network rate. Unreal holds a connection to the driver's maximum,
// so this and the player's speed in PatchPlayerNetSpeed have to be raised together; both come from
// kNetSpeed.
void PatchNetDriverSettings(CoalescedSection& section) {
  const std::string rate = std::to_string(kNetSpeed);
  SetKey(section, "ConnectionTimeout", "15.0");
  SetKey(section, "MaxClientRate", rate);
  SetKey(section, "MaxInternetClientRate", rate);
  Info("[Tolva online] Network rate per player: {} bytes a second", kNetSpeed);
}

// The player's side of the same rate, with one value for LAN and internet play.
void PatchPlayerNetSpeed(CoalescedSection& section) {
  const std::string rate = std::to_string(kNetSpeed);
  SetKey(section, "ConfiguredLanSpeed", rate);
  SetKey(section, "ConfiguredInternetSpeed", rate);
}

}  // namespace tolva::menu
