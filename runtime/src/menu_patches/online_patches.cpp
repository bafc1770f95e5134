/*
 * Rewrites interface texts in a coalesced section, finding each by its key name and leaving other
 * keys alone. Online messages and invite buttons are replaced outright with texts for the
 * language, while the party panel prefix changes only if the measured title would be too wide.
 * Keys that are absent are not added.
 */
#include <algorithm>

#include <fmt/format.h>

#include "log/log.h"
#include "menu_patches/menu_patch_parts.h"
#include "rex/string.h"

namespace tolva::menu {
namespace detail {

namespace {

constexpr std::size_t kTitleColumns = 30;

void ReplaceFirst(CoalescedString& text, const std::u16string& placeholder, const CoalescedString& name) {
  const std::size_t at = text.text.find(placeholder);
  if (at == std::u16string::npos || name.text.empty()) return;
  text.text.replace(at, placeholder.size(), name.text);
  // A wide name makes the whole string wide, while a narrow name must not clear a flag the text
  // already had.
  text.wide = text.wide || name.wide;
}

}  // namespace

CoalescedString WithPartyOptionNames(const std::string& utf8, const PartyOptionNames& names) {
  CoalescedString out = CoalescedString::FromUtf8(utf8);
  ReplaceFirst(out, u"{joinable}", names.joinable);
  ReplaceFirst(out, u"{invite}", names.invite);
  return out;
}

// Estimates columns per UTF-16 unit, counting units from 0x1100 to 0xFFDC as two. For "파티:" that
// is 2 + 2 + 1 = 5. Surrogates fall in the range too, so a pair counts as four.
std::size_t TitleWidth(const std::u16string& text) {
  std::size_t width = 0;
  for (char16_t unit : text) width += (unit >= 0x1100 && unit <= 0xFFDC) ? 2 : 1;
  return width;
}

const char* ShortPartyPrefix(const std::string& language) {
  static const std::map<std::string, const char*> prefixes = {
      {"int", "PARTY:"},  {"esn", "GRUPO:"},      {"esm", "GRUPO:"},   {"deu", "GRUPPE:"},
      {"fra", "GROUPE :"}, {"ita", "GRUPPO:"},    {"ptb", "GRUPO:"},   {"pol", "GRUPA:"},
      {"rus", "ГРУППА:"}, {"cze", "SKUPINA:"},    {"hun", "CSOPORT:"}, {"jpn", "パーティー:"},
      {"kor", "파티:"},   {"chn", "隊伍："},
  };
  auto it = prefixes.find(language);
  // An unknown language gives an empty string, not null, so the caller can test the first
  // character directly.
  return it == prefixes.end() ? "" : it->second;
}

}  // namespace detail

void PatchOnlineMessages(CoalescedSection& section, const std::string& language, const PartyOptionNames& names) {
  const detail::OnlineTexts& texts = detail::OnlineTextsFor(language);
  for (CoalescedKey& key : section.keys) {
    const std::string name = key.name.Ascii();
    if (name == "NeedGoldTier_Title" || name == "SignedOut_Title") {
      key.value = CoalescedString::FromUtf8(texts.unreachable_title);
    } else if (name == "NeedGoldTierFunctionality_Message") {
      key.value = CoalescedString::FromUtf8(texts.unreachable_message);
    } else if (name == "InviteHandlingFailed_Title") {
      key.value = CoalescedString::FromUtf8(texts.room_lost_title);
    } else if (name == "InviteHandlingFailed_Message") {
      key.value = detail::WithPartyOptionNames(texts.room_lost_message, names);
    }
  }
}

void PatchManageInviteButtons(CoalescedSection& section, const std::string& language) {
  const detail::OnlineTexts& texts = detail::OnlineTextsFor(language);
  for (CoalescedKey& key : section.keys) {
    const std::string name = key.name.Ascii();
    if (name == "InviteDunsButtonActive") {
      key.value = CoalescedString::FromUtf8(fmt::format("<Font:$ControllerFont>_</Font> {}", texts.show_id));
    } else if (name == "InvitePartyButtonActive") {
      key.value = CoalescedString::FromUtf8(fmt::format("<Font:$ControllerFont>`</Font> {}", texts.join_by_code));
    }
  }
}

// Shortens the prefix only when it, one separating column and the longest title exceed
// kTitleColumns. With a prefix of 12 and a title of 20 the sum is 33, so German gets "GRUPPE:", 7
// + 1 + 20 = 28. With a title of 23 even that needs 31, and the prefix becomes a single space.
void PatchPartyPanelTitle(CoalescedSection& section, const std::string& language) {
  CoalescedKey* prefix = nullptr;
  std::size_t longest = 0;
  for (CoalescedKey& key : section.keys) {
    const std::string name = key.name.Ascii();
    if (name == "PPTitlePartyType") {
      // The pointer stays valid because no key is added or removed here. The decision waits for
      // the end of the loop, as titles may come before or after the prefix.
      prefix = &key;
    } else if (name == "PPTitleFriends" || name == "PPTitleInvite" || name == "PPTitleSystemLink" ||
               name == "PPTitleNoParty") {
      longest = std::max(longest, detail::TitleWidth(key.value.text));
    }
  }
  // Without a prefix key or a title to measure there is nothing to decide, and the section stays
  // as it was.
  if (!prefix || longest == 0) return;
  const std::u16string old_prefix = prefix->value.text;
  if (detail::TitleWidth(old_prefix) + 1 + longest <= detail::kTitleColumns) return;
  const char* shorter = detail::ShortPartyPrefix(language);
  if (!*shorter || detail::TitleWidth(rex::string::to_utf16(shorter)) + 1 + longest > detail::kTitleColumns) {
    shorter = " ";
  }
  prefix->value = CoalescedString::FromUtf8(shorter);
  Info("[Tolva menu] Party panel title in {}: \"{}\" becomes \"{}\" so the longest fits", language,
               rex::string::to_utf8(old_prefix), shorter);
}

}  // namespace tolva::menu
