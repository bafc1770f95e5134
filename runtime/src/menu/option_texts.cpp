/*
 * Chooses the option texts for the player's language and lists the names a choice option shows.
 * PlayerLanguage turns the number from MenuLanguage into a three-letter code, TextsFor turns that
 * code into a set of UTF-8 texts, and PcOptionValueNames converts what it needs from that set to
 * UTF-16 for the menu. Utf8 goes the other way, for text read out of the game's sections. Unknown
 * languages end at English on every step, so a lookup gives usable text for any number or code.
 */
#include "menu/option_texts.h"

#include <utility>

#include "menu/coalesced.h"
#include "menu/pc_options.h"

namespace tolva::menu {
namespace {

struct LanguageCode {
  int number;
  const char* code;
};
// There is no entry for 10, so PlayerLanguage answers "int" for it. 100 and 101 are the numbers
// MenuLanguage uses for Czech and Hungarian texts.
constexpr LanguageCode kLanguageCodes[] = {
    {1, "int"}, {2, "jpn"},  {3, "deu"}, {4, "fra"},  {5, "esn"},   {6, "ita"},   {7, "kor"},
    {8, "chn"}, {9, "ptb"}, {11, "pol"}, {12, "rus"}, {100, "cze"}, {101, "hun"},
};

std::u16string Utf16(const char* utf8) { return CoalescedString::FromUtf8(utf8).text; }

// Finds only choice options without a value mapping. PatchValueNames covers the options with one
// by writing their names into the game's section, so the two sets do not overlap.
const Option* RuntimeChoiceOption(int psid) {
  for (const Option& option : Options()) {
    if (option.psid == psid && option.kind == kChoice && option.mapping < 0) return &option;
  }
  return nullptr;
}

// Expects a code point, not a lone surrogate: the three-byte branch would encode one as it stands,
// which is not valid UTF-8, so Utf8 replaces those first. U+00D7 takes the two-byte branch and
// gives C3 97.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string PlayerLanguage() {
  const int number = static_cast<int>(MenuLanguage());
  for (const LanguageCode& entry : kLanguageCodes) {
    if (entry.number == number) return entry.code;
  }
  return "int";
}

// The result refers to an entry of the shared table, not to a copy. The table must hold "int", or
// at() throws.
const OptionTexts& TextsFor(const std::string& language) {
  const auto& table = LocalizedTexts();
  if (auto it = table.find(language == "esm" ? std::string("esn") : language); it != table.end()) return it->second;
  return table.at("int");
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // falls through to the replacement below.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      // The low half is already used; without this step it would come out again as U+FFFD.
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);  // a surrogate without its partner
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

const std::u16string& UnlimitedFrameRateName(int menu_language) {
  static const std::map<int, std::u16string> names = {
      {1, u"Unlimited"},   {2, u"無制限"},       {3, u"Unbegrenzt"}, {4, u"Illimité"},
      {5, u"Sin límite"},  {6, u"Illimitato"},   {7, u"무제한"},      {8, u"無限制"},
      {9, u"Ilimitado"},   {11, u"Bez limitu"},  {12, u"Без ограничения"},
      {100, u"Neomezeno"}, {101, u"Korlátlan"},
  };
  auto it = names.find(menu_language);
  return it == names.end() ? names.at(1) : it->second;
}

// False means no runtime choice option has this psid, and names is then left as it was. Otherwise
// names is replaced, and a label without a case below gives true with an empty list.
bool PcOptionValueNames(int psid, std::vector<std::u16string>& names) {
  const Option* option = RuntimeChoiceOption(psid);
  if (!option) return false;
  names.clear();
  const OptionTexts& texts = TextsFor(PlayerLanguage());
  switch (option->label) {
    case kFrameRateLimit:
      // The order matters, as the menu picks a name by the index of the choice. The unlimited
      // entry comes last.
      names = {u"30", u"60", u"90", u"120", UnlimitedFrameRateName(static_cast<int>(MenuLanguage()))};
      break;
    case kFieldOfView:
      for (const char* choice : option->choices) names.push_back(Utf16(choice));
      break;
    case kFilmGrain:
    case kDepthOfField:
    case kDynamicShadows:
    case kAmbientOcclusion:
    case kBloom:
    case kLensFlares:
      names = {Utf16(texts.off), Utf16(texts.on)};
      break;
    case kUpscalingPreset:
      for (const char* preset : texts.presets) names.push_back(Utf16(preset));
      break;
    case kRenderResolution:
      for (const std::string choice : ChoicesOf(*option)) {
        // "1280x720" becomes "1280 × 720"; a choice without an "x", such as "auto", gets the
        // automatic text.
        const std::size_t x = choice.find('x');
        if (x == std::string::npos) {
          names.push_back(Utf16(texts.automatic));
        } else {
          names.push_back(Utf16((choice.substr(0, x) + " \u00D7 " + choice.substr(x + 1)).c_str()));
        }
      }
      break;
    case kUpscaling:
      for (const std::string choice : ChoicesOf(*option)) {
        if (choice == "metalfx") {
          names.push_back(u"Apple MetalFX");
        } else if (choice == "cas") {
          names.push_back(Utf16(texts.cas));
        } else if (choice == "fsr") {
          names.push_back(Utf16(texts.fsr));
        } else {
          // Any value not named above is shown as bilinear.
          names.push_back(Utf16(texts.bilinear));
        }
      }
      break;
    case kPerformanceOverlay:
      names = {Utf16(texts.off), u"FPS", Utf16(texts.detailed), Utf16(texts.advanced)};
      break;
    case kPerformanceOverlayPosition:
      for (const char* corner : texts.corners) names.push_back(Utf16(corner));
      break;
    case kActiveReload:
      for (const char* style : texts.active_reload_styles) names.push_back(Utf16(style));
      break;
    default:
      break;
  }
  return true;
}

}  // namespace tolva::menu
