/*
 * Edits menu screens in their text form, where List=(...) holds bracketed rows. EditScreen finds a
 * screen, SplitList cuts it into rows, the given edit changes that vector, and JoinList puts the
 * value back together. Rows remain plain strings throughout, so fields the edits do not know
 * survive untouched.
 */
#include "menu_patches/menu_patch_parts.h"

#include <algorithm>

namespace tolva::menu::detail {

std::u16string U16(const char* ascii) {
  std::u16string out;
  for (const char* p = ascii; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

// Collects the top-level bracketed groups; a list that never closes gives nullopt. For
// (Identifier=M,List=((Label="A"),(Label="B"))) the entries are (Label="A") and (Label="B"),
// before ends with the list's opening bracket and after is the final "))".
std::optional<OptionList> SplitList(const std::u16string& value) {
  static const std::u16string marker = U16("List=(");
  const std::size_t at = value.find(marker);
  if (at == std::u16string::npos) return std::nullopt;
  OptionList list;
  list.before = value.substr(0, at + marker.size());
  int depth = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = at + marker.size(); i < value.size(); ++i) {
    const char16_t c = value[i];
    // Brackets inside quotes are text and must not change the depth, or a label such as "A)" would
    // end its row early.
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == u'(') {
      if (depth == 0) start = i;
      ++depth;
    } else if (c == u')') {
      if (depth == 0) {
        list.after = value.substr(i);
        return list;
      }
      if (--depth == 0) list.entries.push_back(value.substr(start, i - start + 1));
    }
  }
  return std::nullopt;
}

std::u16string JoinList(const OptionList& list) {
  std::u16string out = list.before;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    if (i > 0) out.push_back(u',');
    out += list.entries[i];
  }
  return out + list.after;
}

std::u16string EntryLabel(const std::u16string& entry) {
  static const std::u16string marker = U16("Label=\"");
  const std::size_t at = entry.find(marker);
  if (at == std::u16string::npos) return {};
  const std::size_t start = at + marker.size();
  const std::size_t end = entry.find(u'"', start);
  if (end == std::u16string::npos) return {};
  return entry.substr(start, end - start);
}

// Reads up to the closing quote, or up to a comma or bracket if unquoted. The first "key=" in the
// entry counts, and each non-ASCII unit becomes '?'.
std::string EntryValue(const std::u16string& entry, const char* key) {
  const std::u16string marker = U16(key) + u"=";
  const std::size_t at = entry.find(marker);
  if (at == std::u16string::npos) return {};
  std::size_t i = at + marker.size();
  const bool quoted = i < entry.size() && entry[i] == u'"';
  if (quoted) ++i;
  std::string out;
  for (; i < entry.size(); ++i) {
    const char16_t c = entry[i];
    if (quoted ? c == u'"' : (c == u')' || c == u',')) break;
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return out;
}

void DisableEntry(std::u16string& entry) {
  static const std::u16string off = U16("bIsDisabled=false");
  static const std::u16string on = U16("bIsDisabled=true");
  if (const std::size_t at = entry.find(off); at != std::u16string::npos) {
    entry.replace(at, off.size(), on);
    return;
  }
  if (entry.find(on) != std::u16string::npos || entry.empty()) return;
  // Inserts before the last character, which has to be the closing bracket: (Label="A",Next=X)
  // becomes (Label="A",Next=X,bIsDisabled=true).
  entry.insert(entry.size() - 1, u"," + on);
}

ListEdit DisableLabels(std::vector<std::string> labels) {
  std::vector<std::u16string> wide;
  for (const std::string& label : labels) wide.push_back(U16(label.c_str()));
  // The edit owns the widened labels, so it can outlive the call that made it.
  return [wide = std::move(wide)](std::vector<std::u16string>& entries) {
    for (std::u16string& entry : entries) {
      if (std::ranges::find(wide, EntryLabel(entry)) != wide.end()) DisableEntry(entry);
    }
  };
}

bool EditScreen(CoalescedSection& section, const char* identifier, const ListEdit& edit) {
  // The trailing comma makes the identifier match whole: MAINMENUOP_Campaign must not hit
  // MAINMENUOP_CampaignStandard.
  const std::u16string prefix = U16("(Identifier=") + U16(identifier) + u",";
  for (CoalescedKey& key : section.keys) {
    if (key.name.Ascii() != "AllOptions" || !key.value.text.starts_with(prefix)) continue;
    std::optional<OptionList> list = SplitList(key.value.text);
    // The first matching screen decides: if its list cannot be split, the value stays unchanged
    // and no later key is tried.
    if (!list) return false;
    edit(list->entries);
    key.value.text = JoinList(*list);
    return true;
  }
  return false;
}

}  // namespace tolva::menu::detail
