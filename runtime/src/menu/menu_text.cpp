/*
 * Looks up and sets the keys of a section, and works on the struct literals in their values as
 * plain text. There is no full parser: Quoted and ArrayEnd scan for a field or an opener and track
 * only quotes and brackets, while RowText prints one option as such a literal. A lookup that
 * matches nothing gives null, an empty result or kNotFound.
 */
#include "menu/menu_text.h"

#include <fmt/format.h>

namespace tolva::menu::detail {

void SetKey(CoalescedSection& section, const std::string& key, const std::string& value) {
  for (CoalescedKey& k : section.keys) {
    if (k.name.Ascii() == key) {
      k.value = CoalescedString::FromUtf8(value);
      return;
    }
  }
  section.keys.push_back({CoalescedString::FromAscii(key), CoalescedString::FromUtf8(value)});
}

const CoalescedKey* FindKey(const CoalescedSection& section, const std::string& name) {
  for (const CoalescedKey& k : section.keys) {
    if (k.name.Ascii() == name) return &k;
  }
  return nullptr;
}

std::u16string CategoryText(const CoalescedSection& section, int index) {
  const CoalescedKey* key = FindKey(section, "OptionCategories[" + std::to_string(index) + "]");
  return key ? key->value.text : std::u16string();
}

std::vector<std::string> Quoted(const std::u16string& text, const std::u16string& field) {
  std::vector<std::string> values;
  const std::u16string pattern = field + u"=\"";
  std::size_t at = text.find(pattern);
  while (at != std::u16string::npos) {
    // Skips a longer name that ends in `field`: for Name, (Name="A",ScreenName="B") gives only A.
    if (at == 0 || text[at - 1] == u',' || text[at - 1] == u'(') {
      const std::size_t start = at + pattern.size();
      if (start >= text.size()) break;
      const std::size_t end = text.find(u'"', start);
      // An unclosed value ends the search; the values found before it are kept.
      if (end == std::u16string::npos) break;
      values.push_back(Utf8(text.substr(start, end - start)));
      at = text.find(pattern, end + 1);
    } else {
      at = text.find(pattern, at + pattern.size());
    }
  }
  return values;
}

std::size_t ArrayEnd(const std::string& text, const std::string& opener) {
  const std::size_t at = text.find(opener);
  if (at == std::string::npos) return kNotFound;
  int depth = 1;
  bool in_quotes = false;
  for (std::size_t i = at + opener.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      in_quotes = !in_quotes;
    } else if (!in_quotes && c == '(') {
      ++depth;
    } else if (!in_quotes && c == ')' && --depth == 0) {
      // With the opener List=( the text List=((Id=0),(Id=1)) takes the depth through 2, 1, 2, 1, 0
      // and returns 19. Brackets inside quotes do not count.
      return i;
    }
  }
  return kNotFound;
}

// Title and help go between quotes unescaped, so neither may hold a quote. A choice without a
// mapping uses raw values: frame_rate_limit (-1) prints true, swap_post_effect (13) prints false.
// Rows that are not sliders print 0.00 for all three slider fields.
std::string RowText(const Option& option, const OptionTexts& texts) {
  const TextPair& pair = texts.labels[option.label];
  const bool slider = option.kind == kSlider;
  return fmt::format(
      "(ProfileSettingId={},SettingDescription=\"{}\",SettingTooltip=\"{}\",bUsesRawValue={},bIsGlobalValue=false,"
      "bHasOnChangeCallback={},bRequiresMatureLanguageSupport=false,Type={},Slider_Minimum={},Slider_Maximum={},"
      "Slider_Increment={})",
      option.psid, pair.title, pair.help, option.kind == kChoice && option.mapping < 0,
      option.label == kUpscaling || option.label == kSharpness, slider ? "OST_Slider" : "OST_OptionList",
      FormatFloat(slider ? option.slider_min : 0), FormatFloat(slider ? option.slider_max : 0),
      FormatFloat(slider ? option.slider_step : 0));
}

}  // namespace tolva::menu::detail
