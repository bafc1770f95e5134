#pragma once
// The pieces of the start-up menu patch, declared for the patch's own files
// and its tests: the option list toolkit, the screen record, the structure,
// mutator, text and online patches.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "menu/coalesced.h"
#include "menu_patches/menu_patches.h"

namespace tolva::menu::detail {

// One "AllOptions" value split around its option list.
struct OptionList {
  std::u16string before;                // up to and including "List=("
  std::vector<std::u16string> entries;  // each with its own parentheses
  std::u16string after;                 // from the list's closing ")"
};
using ListEdit = std::function<void(std::vector<std::u16string>&)>;

std::u16string U16(const char* ascii);
std::optional<OptionList> SplitList(const std::u16string& value);
std::u16string JoinList(const OptionList& list);
std::u16string EntryLabel(const std::u16string& entry);
std::string EntryValue(const std::u16string& entry, const char* key);
void DisableEntry(std::u16string& entry);
ListEdit DisableLabels(std::vector<std::string> labels);
bool EditScreen(CoalescedSection& section, const char* identifier, const ListEdit& edit);

// Screen record.
extern std::atomic<int> g_quit_option;
extern std::atomic<int> g_options_option;
extern std::atomic<int> g_versus_online_option;
extern std::atomic<int> g_bastion_online_option;
extern std::atomic<int> g_prowl_online_option;
extern std::mutex g_menu_screens_mutex;
extern std::vector<MenuScreen> g_menu_screens;  // as RecordMenuScreens found them
void RecordMenuScreens(const CoalescedSection& section);

// Main menu structure and the Perfect Ammo mutator.
int PatchMenuStructure(CoalescedSection& section);
struct MutatorTexts {
  const char* name;
  const char* info;
};
const std::map<std::string, MutatorTexts>& PerfectAmmoTexts();
void AddPerfectAmmoMutator(CoalescedSection& section);
CoalescedSection PerfectAmmoTextsSection(const std::string& language);

// The port's menu and online texts, one record per language code.
struct MenuPatchTexts {
  const char* quit;
  const char* quit_tooltip;
  const char* coming_soon;
  const char* dlc_name;
  const char* dlc_tooltip;
  const char* not_installed;
  const char* not_installed_tooltip;
  const char* versus_online;
  const char* versus_online_tooltip;
  const char* bastion_online;
  const char* bastion_online_tooltip;
  const char* prowl_online;
  const char* prowl_online_tooltip;
};
struct OnlineTexts {
  const char* unreachable_title;
  const char* unreachable_message;
  const char* show_id;
  const char* join_by_code;
  const char* room_lost_title;
  const char* room_lost_message;  // holds "{joinable}" and "{invite}" once each
};
const std::map<std::string, MenuPatchTexts>& LocalizedTexts();
const std::map<std::string, OnlineTexts>& LocalizedOnlineTexts();
const OnlineTexts& OnlineTextsFor(const std::string& language);
const MenuPatchTexts& TextsFor(const std::string& language);
void PatchMenuTexts(CoalescedSection& section, const MenuPatchTexts& texts);

// Online messages and the party panel.
CoalescedString WithPartyOptionNames(const std::string& utf8, const PartyOptionNames& names);
std::size_t TitleWidth(const std::u16string& text);
const char* ShortPartyPrefix(const std::string& language);

}  // namespace tolva::menu::detail
