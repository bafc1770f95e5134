// The campaign the player chose in the front end, followed by the menus and
// the checkpoints: the choice itself, the shortened menus' positions, the
// main menu's entries, the difficulty saved with a checkpoint, and the act
// list built again once the add-ons are known.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "log/log.h"
#include "menu_patches/menu_patches.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/menu_hooks_state.h"
#include "script/reflection.h"
#include "script/state.h"

REX_GUEST_IMPORT(sub_822DFBC8);  // calls a script function on an object with a parameter block

namespace tolva::script {

std::mutex detail::g_campaign_menu_mutex;
detail::CampaignMenu detail::g_campaign_menu;

namespace {

constexpr std::uint8_t kMainMenuScreen = 1;
constexpr std::uint8_t kCampaignScreen = 3;
constexpr std::uint8_t kShortenedScreen = 4;
constexpr std::uint32_t kAddOnCampaignOption = 2;
constexpr std::uint32_t kFunctionParmsSize = 0x7E;  // 16-bit
constexpr std::uint32_t kParmsRoom = 128;
constexpr std::uint32_t kStackFrame = 192;

// Chapters are read as a byte; 31 and above belong to the add-on campaign.
constexpr std::uint8_t kFirstAddOnChapter = 31;
constexpr std::uint32_t kMaxSlots = 64;
constexpr std::uint32_t kFixedArrayCount = 0x40;
constexpr std::uint32_t kInnerProperty = 0x68;  // of an array property; the struct of a struct property

using detail::ActListBuild;
using detail::SaveSlotLayout;

LocalsArea g_difficulty_locals{64};

// HandleMenuSelection's arguments as the frame holds them.
struct Selection {
  std::uint8_t screen = 0;
  std::uint32_t option_at = 0;  // guest address of SelectedOption
  bool simulated = false;
};

// Finds the arguments by name in the frame's locals and leaves out untouched on false. option_at
// is an address and not a value so that CampaignStandardPosition can change the argument in place.
// A function without bIsSimulating counts as not simulating.
bool ReadSelection(const std::uint8_t* base, std::uint32_t frame, Selection& out) {
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  if (function == 0 || locals == 0) return false;
  std::int32_t screen_at = ParamOffset(base, function, "ParentScreen");
  std::int32_t option_at = ParamOffset(base, function, "SelectedOption");
  if (screen_at < 0 || option_at < 0) return false;
  std::int32_t simulating_at = ParamOffset(base, function, "bIsSimulating");
  out.screen = base[locals + static_cast<std::uint32_t>(screen_at)];
  out.option_at = locals + static_cast<std::uint32_t>(option_at);
  out.simulated = simulating_at >= 0 && LoadU32(base, locals + static_cast<std::uint32_t>(simulating_at)) != 0;
  return true;
}

bool IsStructProperty(const std::uint8_t* base, std::uint32_t property) {
  return property != 0 && ObjectName(base, LoadU32(base, property + kObjectClass)) == "StructProperty";
}

// The layout of the UI manager's save slots; `valid` is false when it is not as expected.
SaveSlotLayout LearnLayout(const std::uint8_t* base, std::uint32_t manager) {
  SaveSlotLayout layout;
  // FindInheritedFunction serves here to find a property by name.
  std::uint32_t prop = FindInheritedFunction(base, LoadU32(base, manager + kObjectClass), "SaveSlotData");
  if (prop == 0) return layout;
  std::uint32_t struct_property = 0;
  // SaveSlotData may be a fixed array of structs, where the property itself is the struct property
  // and holds the count, or a growing array, whose inner property describes the element and whose
  // count is read at run time.
  if (IsStructProperty(base, prop)) {
    layout.fixed_array = true;
    layout.count = LoadU32(base, prop + kFixedArrayCount);
    struct_property = prop;
  } else {
    std::uint32_t inner = LoadU32(base, prop + kInnerProperty);
    if (!IsStructProperty(base, inner)) return layout;
    struct_property = inner;
  }
  std::uint32_t slot_struct = LoadU32(base, struct_property + kInnerProperty);
  std::uint32_t field = slot_struct == 0 ? 0 : LoadU32(base, slot_struct + kStructChildren);
  bool contains = false, chapter = false;
  // The guard ends the walk after 4096 fields if the guest's list loops.
  for (int guard = 0; field != 0 && guard < 4096; ++guard, field = LoadU32(base, field + kFieldNext)) {
    std::string name = ObjectName(base, field);
    if (name == "bContainsData" && LoadU32(base, field + kBoolPropertyMask) != 0) {
      layout.contains_word = LoadU32(base, field + kPropertyOffset);
      layout.contains_mask = LoadU32(base, field + kBoolPropertyMask);
      contains = true;
    } else if (name == "ChapterNum") {
      layout.chapter = LoadU32(base, field + kPropertyOffset);
      chapter = true;
    }
  }
  layout.slots = static_cast<std::int32_t>(LoadU32(base, prop + kPropertyOffset));
  layout.element_size = LoadU32(base, struct_property + kPropertyElementSize);
  // The chapter is read as one byte and the flag as a four-byte word, and both must lie inside an
  // element: with 0x40-byte elements a flag word at 0x3C still fits.
  layout.valid = contains && chapter && layout.chapter < layout.element_size &&
                 layout.contains_word + 4 <= layout.element_size;
  layout.ui_manager = manager;
  return layout;
}

}  // namespace

// Lets the guest pick the latest save while the other campaign's slots look empty: their
// bContainsData bits are cleared, the interpreter runs, and the words are put back. The slot
// layout is learnt after the run from the UIManager local, so it serves later calls; until then
// nothing is hidden.
void LatestSaveOfChosenCampaign(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  bool dlc = g_dlc_campaign_chosen.load();
  std::uint32_t frame = ctx.r4.u32;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> hidden;  // word address, its value
  {
    std::lock_guard lock(detail::g_campaign_menu_mutex);
    const SaveSlotLayout& l = detail::g_campaign_menu.save_slots;
    if (l.valid) {
      std::uint32_t at = l.ui_manager + static_cast<std::uint32_t>(l.slots);
      std::uint32_t elements = l.fixed_array ? at : LoadU32(base, at);
      std::uint32_t count = l.fixed_array ? l.count : LoadU32(base, at + 4);
      if (elements != 0 && count != 0) {
        for (std::uint32_t i = 0; i < std::min(count, kMaxSlots); ++i) {
          std::uint32_t slot = elements + l.element_size * i;
          std::uint32_t word_at = slot + l.contains_word;
          std::uint32_t word = LoadU32(base, word_at);
          if ((word & l.contains_mask) == 0) continue;
          bool add_on = base[slot + l.chapter] >= kFirstAddOnChapter;
          // A slot of the chosen campaign stays visible: chapter 33 is hidden with the main
          // campaign chosen, chapter 12 with the add-on.
          if (add_on == dlc) continue;
          hidden.emplace_back(word_at, word);
          StoreU32(base, word_at, word & ~l.contains_mask);
        }
      }
    }
  }
  // The mutex is released by now, because script calls made from here could reach hooks that lock
  // it.
  __imp__sub_822DF9E0(ctx, base);
  for (const auto& [at, word] : hidden) StoreU32(base, at, word);
  ctx.r4.u64 = frame;

  std::int32_t local = LocalOffset(base, function, "UIManager");
  if (local >= 0) {
    std::uint32_t manager = LoadU32(base, LoadU32(base, frame + kFrameLocals) + static_cast<std::uint32_t>(local));
    std::lock_guard lock(detail::g_campaign_menu_mutex);
    SaveSlotLayout& slots = detail::g_campaign_menu.save_slots;
    if (manager != 0 && manager != slots.ui_manager) {
      SaveSlotLayout learnt = LearnLayout(base, manager);
      if (learnt.valid) {
        slots = learnt;
      } else {
        Log(spdlog::level::warn,
            "[Tolva campaign] The save slots' layout was not found; Continue picks the newest save of either campaign");
      }
    }
  }
  if (!hidden.empty()) {
    Log(spdlog::level::info, "[Tolva campaign] Continue looks at {}'s saves only ({} of the other campaign left out)",
        dlc ? "Ashen Veil" : "the main campaign", hidden.size());
  }
}

// A simulated selection is not a choice by the player and is passed over. Option 2 means the
// add-on campaign, and other values the main one; exchange returns the previous choice, so only a
// change is logged.
void NoteCampaignChoice(std::uint8_t* base, std::uint32_t frame) {
  Selection s;
  if (!ReadSelection(base, frame, s) || s.screen != kCampaignScreen || s.simulated) return;
  bool dlc = LoadU32(base, s.option_at) == kAddOnCampaignOption;
  if (g_dlc_campaign_chosen.exchange(dlc) != dlc) {
    Log(spdlog::level::info, "[Tolva campaign] {} chosen", dlc ? "Ashen Veil" : "The main campaign");
  }
}

// Turns a position in the shortened menu into the one in the full menu, which has two more entries
// after position 3: 3 stays 3, 4 becomes 6. The frame's argument itself is rewritten, so this must
// run once per selection, before the guest reads it; a second pass would turn 6 into 8.
void CampaignStandardPosition(std::uint8_t* base, std::uint32_t frame) {
  if (!FLAGS_menu_remove_unused_storage_()) return;
  Selection s;
  if (!ReadSelection(base, frame, s) || s.screen != kShortenedScreen) return;
  auto option = static_cast<std::int32_t>(LoadU32(base, s.option_at));
  if (option > 3) StoreU32(base, s.option_at, static_cast<std::uint32_t>(option + 2));
}

bool IsQuitSelection(std::uint8_t* base, std::uint32_t frame, int option) {
  Selection s;
  if (!ReadSelection(base, frame, s)) return false;
  return !s.simulated && s.screen == kMainMenuScreen &&
         static_cast<std::int32_t>(LoadU32(base, s.option_at)) == option;
}

// Runs UpdateDifficultySetting on the frame's own object ahead of the handled call. The registers
// and the result slot are left as they were, so that call starts as it would have without the
// extra run; with no room for locals the step is skipped.
void ApplyChosenDifficultyBeforeSave(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t player = LoadU32(base, ctx.r4.u32 + kFrameObject);
  std::uint32_t cls = player == 0 ? 0 : LoadU32(base, player + kObjectClass);
  std::uint32_t update = cls == 0 ? 0 : FindInheritedFunction(base, cls, "UpdateDifficultySetting");
  if (update == 0) {
    std::lock_guard lock(detail::g_campaign_menu_mutex);
    if (!std::exchange(detail::g_campaign_menu.difficulty_logged, true)) {
      Log(spdlog::level::warn,
          "[Tolva campaign] DunPC.UpdateDifficultySetting not found; checkpoints keep the difficulty they have");
    }
    return;
  }
  std::uint32_t locals = g_difficulty_locals.Take(base);
  if (locals == 0) return;
  std::uint64_t saved[3] = {ctx.r3.u64, ctx.r4.u64, ctx.r5.u64};
  RunInsteadWithResult(ctx, base, update, locals);
  ctx.r3.u64 = saved[0];
  ctx.r4.u64 = saved[1];
  ctx.r5.u64 = saved[2];
  Log(spdlog::level::debug, "[Tolva campaign] The chosen difficulty is applied before a checkpoint is saved");
}

// Remembers which widget and function built the act list, so RebuildActList can repeat the call.
// The class is kept beside the widget's address to recognise it later; a negative page leaves the
// earlier record in place.
void NoteActListBuild(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t function = LoadU32(base, ctx.r4.u32 + kFrameFunction);
  if (function == 0) return;
  std::int32_t page = SmallParam(base, function, ctx.r4.u32, "PageId");
  if (page < 0) return;
  std::uint32_t widget = ctx.r3.u32;
  std::lock_guard lock(detail::g_campaign_menu_mutex);
  detail::g_campaign_menu.act_list = {widget, widget == 0 ? 0 : LoadU32(base, widget + kObjectClass), function, page};
}

void RebuildActList(PPCContext& ctx, std::uint8_t* base) {
  ActListBuild build;
  {
    std::lock_guard lock(detail::g_campaign_menu_mutex);
    // Works on a copy, so the mutex is free if the guest call below leads back to
    // NoteActListBuild.
    build = detail::g_campaign_menu.act_list;
  }
  if (build.page_id < 0) {
    Log(spdlog::level::info, "[Tolva DLC] The add-ons are installed before the act list is built: nothing to rebuild");
    return;
  }
  // The address may meanwhile belong to another object, so its class word must still match.
  if (build.widget == 0 || LoadU32(base, build.widget + kObjectClass) != build.widget_class) {
    Log(spdlog::level::warn, "[Tolva DLC] The main menu that built the act list is gone: the list is not rebuilt");
    return;
  }
  std::uint32_t parms_size = rex::memory::Load<std::uint16_t>(base, build.function + kFunctionParmsSize);
  std::int32_t page_at = ParamOffset(base, build.function, "PageId");
  std::uint32_t page_size = ParamSize(base, build.function, "PageId");
  // The PageId offset is the guest's word: it must leave the value inside the block.
  if (page_at < 0 || parms_size > kParmsRoom || (page_size != 1 && page_size != 4) ||
      static_cast<std::uint32_t>(page_at) > kParmsRoom - page_size) {
    Log(spdlog::level::warn,
        "[Tolva DLC] ConstructActList's parameters are not as expected ({} bytes): the act list is not rebuilt",
        parms_size);
    return;
  }

  // With r1 at 0x7000F038 the aligned top is 0x7000F030, the block starts at 0x7000EFB0 and the
  // new stack pointer is 0x7000EF70. The 64 bytes between them keep what the callee stores just
  // above its caller's stack pointer off the block.
  std::uint32_t top = ctx.r1.u32 & ~0xFu;
  std::uint32_t block = top - kParmsRoom;
  std::memset(base + block, 0, kParmsRoom);
  // The guest is big-endian: page 3 as a word is 00 00 00 03, so a one-byte parameter written that
  // way would read as 0.
  if (page_size == 1) {
    base[block + static_cast<std::uint32_t>(page_at)] = static_cast<std::uint8_t>(build.page_id);
  } else {
    StoreU32(base, block + static_cast<std::uint32_t>(page_at), static_cast<std::uint32_t>(build.page_id));
  }
  std::uint32_t stack = top - kStackFrame;
  // The back chain: a PowerPC frame begins with the address of the one before it.
  StoreU32(base, stack, ctx.r1.u32);

  // This runs in the middle of guest code, whose registers must look untouched afterwards; the
  // call setup overwrites r1 and r3 to r6, and the link register can change during the call.
  std::uint64_t saved[6] = {ctx.r1.u64, ctx.r3.u64, ctx.r4.u64, ctx.r5.u64, ctx.r6.u64, ctx.lr.u64};
  ctx.r1.u64 = stack;
  ctx.r3.u64 = build.widget;
  ctx.r4.u64 = build.function;
  ctx.r5.u64 = block;
  ctx.r6.u64 = 0;
  __imp__sub_822DFBC8(ctx, base);
  ctx.r1.u64 = saved[0];
  ctx.r3.u64 = saved[1];
  ctx.r4.u64 = saved[2];
  ctx.r5.u64 = saved[3];
  ctx.r6.u64 = saved[4];
  ctx.lr.u64 = saved[5];
  Log(spdlog::level::info, "[Tolva DLC] The act list (page {}) is built again with the installed add-ons",
      build.page_id);
}

}  // namespace tolva::script
