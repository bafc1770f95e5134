/*
 * Stands in for the hooks and services that the script dispatcher calls, so that a test can steer
 * them and see what was called. A test sets its answers in one shared Fakes object, runs the code
 * under test and reads the recorded calls back from the same object. Hooks that act go through
 * Record, which appends a text; most hooks that answer yes or no go through Answer, which also
 * looks the name up among those the test chose. Plain getters read a field and leave no trace in
 * the calls. The object lives as long as the process, so what one test sets stays until it is
 * reset.
 */
#include "fakes.h"

#include <fmt/format.h>

#include "dlc/dlc.h"
#include "graphics/system_settings.h"
#include "menu/pc_options.h"
#include "menu/settings_writer.h"
#include "menu_patches/menu_patches.h"
#include "rex/cvar.h"
#include "script/script.h"
#include "script/state.h"

REX_DEFINE_FLAG(double, field_of_view, 80.0, "Tolva/Video", "Field of view (test)");
REX_DEFINE_FLAG(bool, menu_remove_unused, true, "Tolva/Menu", "Remove unused main menu options (test)");

namespace tolva::testing {

// Built on first use, so the order in which files initialise their statics does not matter.
// Reset() assigns to this same object, so references to it stay valid.
Fakes& fakes() {
  static Fakes instance;
  return instance;
}

// The lambda runs once, on the first call, and the fake is never deleted, so it outlives static
// destruction. Its callback looks up fakes() at each call, so resetting the Fakes neither unhooks
// it nor leaves it with an old recording switch.
rex::testing::FakeVastrel& vastrel() {
  static rex::testing::FakeVastrel* instance = [] {
    auto* fake = new rex::testing::FakeVastrel;  // installed for the whole run
    fake->on_call = [](const std::string& call) {
      if (fakes().recording) fakes().calls.push_back("vastrel::" + call);
    };
    return fake;
  }();
  return *instance;
}

// Names are compared without arguments but the full texts are returned: asking for "PressForMenu"
// gives "PressForMenu(1000)". A text with no parenthesis is its own name, since substr with npos
// takes it whole. Calls of the Vastrel fake match only with their "vastrel::" prefix.
std::vector<std::string> CallsOf(const std::set<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& call : fakes().calls) {
    std::string name = call.substr(0, call.find('('));
    if (names.contains(name)) out.push_back(call);
  }
  return out;
}

namespace {

// The result points into `call` and must not outlive it. The transparent comparator of `handles`
// lets it be looked up without making a string.
std::string_view NameOf(std::string_view call) { return call.substr(0, call.find('(')); }

void Record(std::string_view call) {
  if (!fakes().recording) return;
  fakes().calls.emplace_back(call);
}

// The text is made only while recording, so a benchmark counts no allocation of the fakes'.
template <typename... Args>
void Record(fmt::format_string<Args...> format, Args&&... args) {
  // The formatted string is a temporary that lives to the end of this statement, long enough for
  // the inner Record to copy it.
  if (fakes().recording) Record(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// Arguments are cut off before the lookup, so a name in `handles` answers true whatever the
// arguments were. With recording off the answer is false, even for a name the test put there.
bool Answer(std::string_view call) {
  Record(call);
  return fakes().recording && fakes().handles.contains(NameOf(call));
}

}  // namespace
}  // namespace tolva::testing

using tolva::testing::Answer;
using tolva::testing::fakes;
using tolva::testing::Record;

// The recorded text is the function's own name. `params` comes with its parentheses, which keep
// the commas inside it from splitting the macro's arguments.
#define FAKE(name, params) \
  void name params { Record(#name); }
#define FAKE_BOOL(name, params) \
  bool name params { return Answer(#name); }

namespace tolva::script {





FAKE_BOOL(HandlePerfectAmmoCall, (PPCContext&, std::uint8_t*))
FAKE_BOOL(HandleActiveReloadCall, (PPCContext&, std::uint8_t*))

int UserOfController(std::uint8_t*, std::uint32_t) {
  Record("UserOfController");
  return fakes().user_of_controller;
}
FAKE(ApplyFilmGrain, (std::uint8_t*, std::uint32_t, std::uint32_t))
void DriveMouseLook(std::uint8_t*, int user, std::uint32_t, std::uint32_t, const MouseLookOffsets&) {
  Record("DriveMouseLook({})", user);
}
FAKE(CompensateFieldOfView, (std::uint8_t*, std::uint32_t))
void RecordMouseShare(std::uint8_t*, std::uint32_t, float delta_time) {
  Record("RecordMouseShare({})", delta_time);
}
FAKE(PutBackMouseShare, (std::uint8_t*, std::uint32_t))
std::optional<LookBeforeScaling> BeforeSensitivityScaling(std::uint8_t*, std::uint32_t) {
  Record("BeforeSensitivityScaling");
  // Holds a value, so a caller that tests the optional goes the way of a successful call;
  // BeforeViewAdhesion below gives the empty case.
  return LookBeforeScaling{};
}
FAKE(TakeOutMouseShare, (std::uint8_t*, const LookBeforeScaling&))
std::optional<AdhesionBefore> BeforeViewAdhesion(std::uint8_t*, std::uint32_t, std::uint32_t) {
  Record("BeforeViewAdhesion");
  return std::nullopt;
}
FAKE(UndoViewAdhesion, (std::uint8_t*, const AdhesionBefore&))
std::optional<SuspendedAimAssist> SuspendBulletAimAssist(std::uint8_t*, std::uint32_t, std::uint32_t) {
  Record("SuspendBulletAimAssist");
  return SuspendedAimAssist{};
}
FAKE(RestoreBulletAimAssist, (std::uint8_t*, const SuspendedAimAssist&))
FAKE(ApplyFieldOfView, (std::uint8_t*, std::uint32_t))

void StartClassDump(const std::uint8_t*, std::string class_names, bool with_code) {
  Record(fmt::format("StartClassDump({}, {})", class_names, with_code));
}
void NoteClass(std::uint32_t cls) { Record(fmt::format("NoteClass({:08X})", cls)); }

}  // namespace tolva::script

namespace tolva {
std::uint32_t MenuLanguage() { return fakes().menu_language; }
}  // namespace tolva

namespace tolva::menu {

void StoreControlsSetting(const std::string& name, const std::string& value, bool quoted) {
  Record(fmt::format("StoreControlsSetting({}, {}, {})", name, value, quoted));
}

// A pair the test did not enter answers -1, the same as a row without an option.
int FindPcOption(int category, int row) {
  auto it = fakes().pc_options.find({category, row});
  return it == fakes().pc_options.end() ? -1 : it->second;
}
bool PcOptionIsAction(int option) { return fakes().action_options.contains(option); }
bool PcOptionIsSlider(int option) { return fakes().slider_options.contains(option); }
// An option without a value answers 0, and the lookup adds it to the map.
float PcOptionDisplayValue(int option) { return fakes().option_values[option]; }
void PcOptionStoreValue(int option, float value) {
  Record(fmt::format("PcOptionStoreValue({}, {})", option, value));
  // Kept apart from option_values, so storing a value does not change what PcOptionDisplayValue
  // answers next.
  fakes().stored_values[option] = value;
}
void PcOptionsResetDefaults(int category) { Record(fmt::format("PcOptionsResetDefaults({})", category)); }
int PcOptionLiveCallbackPsid(int psid) { return psid == 200 ? 53 : -1; }
// The call is recorded either way, but `row` and `rows_changed` are written only when the test
// gave this psid an answer; otherwise the caller keeps its own values.
bool PcOptionLiveChange(int category, int psid, float value, int& row, bool& rows_changed) {
  Record(fmt::format("PcOptionLiveChange({}, {}, {})", category, psid, value));
  auto it = fakes().live_changes.find(psid);
  if (it == fakes().live_changes.end()) return false;
  row = it->second.row;
  rows_changed = it->second.rows_changed;
  return true;
}
bool PcOptionValueNames(int psid, std::vector<std::u16string>& names) {
  auto it = fakes().value_names.find(psid);
  if (it == fakes().value_names.end()) return false;
  names = it->second;
  return true;
}
bool PcOptionsCategoryClosed(int category) {
  return Answer(fmt::format("PcOptionsCategoryClosed({})", category));
}
bool UseGraphicsMenu() { return fakes().use_graphics_menu; }
int MainMenuOptionsOption() { return fakes().main_menu_options; }
int MainMenuQuitOption() { return fakes().main_menu_quit; }
int SurvivalOnlineOption() { return fakes().survival_online; }
int VersusOnlineOption() { return fakes().versus_online; }
int PcOptionsShownRows(int category) {
  auto it = fakes().shown_rows.find(category);
  return it == fakes().shown_rows.end() ? 0 : it->second;
}
std::vector<std::uint32_t> PcOptionsArrangedPsids(int category) { return fakes().arranged_psids[category]; }
int HuntOnlineOption() { return fakes().hunt_online; }
std::vector<MenuScreen> MenuScreens() { return {}; }

}  // namespace tolva::menu

namespace tolva::dlc {

// The test picks one of two outcomes: true, with the registers untouched, or false with the
// substitute in r6. Skipping wins when both are set, and r6 becomes 0 when no substitute was
// given.
bool HandleMissingSuper(PPCContext& ctx, std::uint8_t*) {
  Record("HandleMissingSuper");
  if (fakes().missing_super_skips) return true;
  ctx.r6.u64 = fakes().missing_super_substitute;
  return false;
}
void OnChapterCompleted(int chapter, bool arcade) {
  Record(fmt::format("OnChapterCompleted({}, {})", chapter, arcade));
}
void OnAchievementProgress(std::uint32_t achievement, int count) {
  Record(fmt::format("OnAchievementProgress({}, {})", achievement, count));
}
FAKE(BindSatelliteTargets, (std::uint8_t*, std::uint32_t))

}  // namespace tolva::dlc

namespace tolva::input {
double SecondsSinceActivity() { return fakes().seconds_since_activity; }
std::string QueueScriptedPadInput(const ScriptedPadInput&) {
  Record("QueueScriptedPadInput");
  return {};
}
}  // namespace tolva::input

namespace rex::input::mnk {
StartKey HeldStartKey() { return fakes().held_start_key; }
// The button is written as four hexadecimal digits, so 0x1000 shows as "PressForMenu(1000)".
void PressForMenu(std::uint16_t button) { Record(fmt::format("PressForMenu({:04X})", button)); }
}  // namespace rex::input::mnk

namespace tolva::system_settings {
// The qualifier is part of the recorded name, so CallsOf needs "system_settings::Apply" in full.
void Apply(std::uint8_t*) { Record("system_settings::Apply"); }
}  // namespace tolva::system_settings

namespace rex::system::xam {
bool HostingSystemLinkSession() { return fakes().hosting_system_link; }
}  // namespace rex::system::xam
