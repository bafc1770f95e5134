// The replacement of the guest routine through which script code calls
// another function: the port sees the caller's side of each call.
#include <atomic>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "dlc/dlc.h"
#include "menu/pc_options.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/dispatcher.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script/trace.h"
#include "script/vastrel.h"
#include "script/watched_names.h"

// Stands in for the guest's call routine and decides, per call, what to do before, after or
// instead of the original, which stays reachable under its __imp__ name. Work that only observes
// or adjusts the caller comes first: option rows, class dump, host migration, trace. Then the
// first special case that matches takes the call, and any other call goes to the original
// unchanged.
REX_GUEST_IMPORT(sub_822DF4D0);

namespace tolva::script {
namespace {

constexpr std::uint32_t kOptionsSceneMode = 0x404;
constexpr std::uint32_t kSliderShownAt = 0xAC;  // in PopulateOptionsList's locals
constexpr std::uint32_t kChoiceShownAt = 0xB0;
constexpr std::uint32_t kMigrationSystemVersion = 0x200ED800;
constexpr int kMigrationVersionValue = 60;

// Makes the row that PopulateOptionsList fills show the port's value.
void ShowPcOptionValue(std::uint8_t* base, std::uint32_t frame) {
  std::uint32_t scene = LoadU32(base, frame + kFrameObject);
  // Without a scene object the category is -1, so no memory is read through a null address.
  int category = scene == 0 ? -1 : rex::memory::Load<std::uint8_t>(base, scene + kOptionsSceneMode);
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  auto row = static_cast<int>(LoadU32(base, locals));
  int option = tolva::menu::FindPcOption(category, row);
  if (option < 0 || tolva::menu::PcOptionIsAction(option)) return;
  float value = tolva::menu::PcOptionDisplayValue(option);
  bool slider = tolva::menu::PcOptionIsSlider(option);
  std::uint32_t at = locals + (slider ? kSliderShownAt : kChoiceShownAt);
  // A slider's local holds the bits of a float, a choice's an integer: the value 2 is stored as
  // 0x40000000 or as 2.
  std::uint32_t word = slider ? FloatBits(value) : static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  // The caller makes many calls while filling a row, so an unchanged value is neither stored nor
  // logged again.
  if (LoadU32(base, at) == word) return;
  StoreU32(base, at, word);
  if (spdlog::logger* log = rex::log::core()) {
    log->debug("[Tolva options] Row {} of category {} shows {}", row, category, value);
  }
}

// "BeginHostMigration" is no watched name: its index is learnt from the first call.
bool IsBeginHostMigration(const std::uint8_t* base, std::uint32_t function) {
  // Wider than the 32-bit name index so that -1 can mean "not learnt yet" without clashing with a
  // real one. Until then each check compares text; afterwards only numbers.
  static std::atomic<std::int64_t> index{-1};
  std::uint32_t name = LoadU32(base, function + kObjectName);
  std::int64_t known = index.load();
  if (known >= 0) return name == static_cast<std::uint32_t>(known);
  if (NameText(base, name) != "BeginHostMigration") return false;
  index.store(name);
  return true;
}

void NoteHostMigrationBegins(std::uint8_t* base, std::uint32_t world) {
  // The exchange lets one call per world through, so repeated calls for the same world neither
  // save the round nor set the override again.
  if (g_migration_world.exchange(world) == world) return;
  SaveRound(base, world);
  rex::system::xam::vastrel::SetSystemVersionOverride(kMigrationSystemVersion, kMigrationVersionValue);
  if (spdlog::logger* log = rex::log::core()) log->info("[Tolva online] Host migration begins");
}

}  // namespace
}  // namespace tolva::script

REX_GUEST_FUNCTION(sub_822DF4D0) {
  using namespace tolva::script;
  if (ctx.r6.u32 == 0 && tolva::dlc::HandleMissingSuper(ctx, base)) return;

  std::uint32_t frame = ctx.r4.u32;
  std::uint32_t caller = LoadU32(base, frame + kFrameFunction);
  // Done before the call goes on, so the called function already finds the port's value in the
  // caller's locals.
  if (Is(base, caller, kPopulateOptionsList)) ShowPcOptionValue(base, frame);

  std::uint32_t called = ctx.r6.u32;
  std::uint32_t object = ctx.r3.u32;
  if (const std::string& classes = FLAGS_script_dump_classes_storage_(); !classes.empty()) {
    StartClassDump(base, classes, FLAGS_script_dump_code_storage_());
    if (called != 0) NoteClass(LoadU32(base, called + kObjectOuter));
    if (object != 0) NoteClass(LoadU32(base, object + kObjectClass));
  }
  // The cheap tests stand first; the name is looked at only for a world not yet noted and with
  // host migration on.
  if (called != 0 && object != g_migration_world.load() && HostMigration() &&
      IsBeginHostMigration(base, called)) {
    NoteHostMigrationBegins(base, object);
  }
  if (FLAGS_script_trace_storage_() && called != 0 && FirstTrace(called)) {
    if (spdlog::logger* log = rex::log::core()) log->info("[Tolva script] {}", QualifiedName(base, called));
  }
  // The checks below read the called function's object, so a null one must leave here.
  if (called == 0) {
    __imp__sub_822DF4D0(ctx, base);
    return;
  }
  if (Is(base, called, kTurnOffActiveReloadBonus)) {
    // The earlier value is put back afterwards instead of false, so a nested call doesn't clear
    // the flag for the outer one.
    bool was = t_direct_bonus_end;
    t_direct_bonus_end = true;
    __imp__sub_822DF4D0(ctx, base);
    t_direct_bonus_end = was;
    return;
  }
  if (HandlePerfectAmmoCall(ctx, base)) return;
  if (HandleActiveReloadCall(ctx, base)) return;
  if (g_map_list_gri.load() != 0 && Is(base, called, kGetResourceProviders) &&
      Is(base, caller, kBuildSortedMapList)) {
    __imp__sub_822DF4D0(ctx, base);
    // Runs after the original, on the caller's frame, which was read from the context before the
    // call.
    HideUnsharedMaps(base, frame);
    return;
  }
  __imp__sub_822DF4D0(ctx, base);
}
