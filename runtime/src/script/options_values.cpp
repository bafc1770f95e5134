// The port's own options inside the game's options list: their value names,
// their live changes and the reset to defaults; and three small fixes of the
// front end and the start of a match (content-update generations, the main
// menu's shortened positions, one Start on the title screen).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "log/log.h"
#include "menu/pc_options.h"
#include "menu_patches/menu_patches.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/menu_hooks_state.h"
#include "script/reflection.h"
#include "script/state.h"

REX_GUEST_IMPORT(sub_822B0E30);  // the engine's array-growing routine

namespace tolva::script {

detail::OptionsValues detail::g_options_values;

namespace {

constexpr std::uint32_t kOptionsCategory = 0x404;  // byte of UIScene_Options
constexpr std::uint32_t kFrontEndTitleFlag = 0x3E8;
constexpr std::uint32_t kTitleScreenBit = 0x80000000u;

// FilterButtonInput's parameter block.
constexpr std::uint32_t kButtonName = 4;
constexpr std::uint32_t kButtonEvent = 12;

// Bytecode tokens.
constexpr std::uint8_t kReturn = 0x04;
constexpr std::uint8_t kNothing = 0x0B;
constexpr std::uint8_t kLet = 0x0F;
constexpr std::uint8_t kArrayElement = 0x10;
constexpr std::uint8_t kEndFunctionParams = 0x16;
constexpr std::uint8_t kFinalFunction = 0x1C;
constexpr std::uint8_t kIntConst = 0x1D;
constexpr std::uint8_t kFloatConst = 0x1E;
constexpr std::uint8_t kStringConst = 0x1F;
constexpr std::uint8_t kUnicodeStringConst = 0x34;
constexpr std::uint8_t kEndOfScript = 0x53;

// A package known to be a content update: its name and GUID identify it, and the two counts become
// its generations, the base game's first.
struct ContentUpdate {
  const char* package;
  std::uint32_t guid[4];
  std::uint32_t base_count;
  std::uint32_t update_count;
};
constexpr ContentUpdate kContentUpdates[] = {
    {"DunGame", {0x4365494C, 0x471BBA26, 0x06C75190, 0x7AD22C91}, 89730, 89804},
};
constexpr std::uint32_t kPackageGuid = 92;
constexpr std::uint32_t kPackageGenerations = 128;  // data, count +4, capacity +8

std::uint32_t OwnerOf(const std::uint8_t* base, std::uint32_t function) {
  return LoadU32(base, function + kObjectOuter);
}

bool OwnerNamed(const std::uint8_t* base, std::uint32_t function, const char* name) {
  std::uint32_t owner = OwnerOf(base, function);
  return owner != 0 && ObjectName(base, owner) == name;
}

// The category is a single byte, so -1 for a null scene cannot be mistaken for one.
int CategoryOf(const std::uint8_t* base, std::uint32_t scene) {
  return scene == 0 ? -1 : base[scene + kOptionsCategory];
}

std::uint32_t FrameLocals(const std::uint8_t* base, const PPCContext& ctx) {
  return LoadU32(base, ctx.r4.u32 + kFrameLocals);
}

void PutU32(std::vector<std::uint8_t>& code, std::uint32_t value) {
  // High byte first, the order in which the guest reads its words: 0x404 is appended as 00 00 04
  // 04.
  for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The call of PopulateOptionsList that rebuilds the list, made once.
std::uint32_t RebuildListCode(std::uint8_t* base, std::uint32_t populate) {
  if (std::uint32_t code = detail::g_options_values.rebuild_list_code.load(); code != 0) return code;
  std::vector<std::uint8_t> code = {kFinalFunction, 0, 0, 0, 0};
  PutU32(code, populate);
  // The whole call is 13 bytes: the call token, four zero bytes, the function's address, the end
  // of its empty parameter list, then an empty return and the end of the script.
  code.insert(code.end(), {kEndFunctionParams, kReturn, kNothing, kEndOfScript});
  std::uint32_t at = GuestHeapAlloc(static_cast<std::uint32_t>(code.size()));
  // Nothing is remembered when the allocation fails, so the next rebuild tries again.
  if (at == 0) return 0;
  std::memcpy(base + at, code.data(), code.size());
  detail::g_options_values.rebuild_list_code.store(at);
  return at;
}

// Where PopulateOptionsList's "selectedIndex" takes its 0.0; 0 when it does not.
std::uint32_t SelectedIndexZero(const std::uint8_t* base, std::uint32_t populate) {
  static constexpr char kText[] = "selectedIndex";
  constexpr std::uint32_t kTextLength = sizeof(kText) - 1;
  std::uint32_t code = LoadU32(base, populate + kStructBytecode);
  std::uint32_t size = BytecodeSize(base, populate);
  if (code == 0 || size < 15) return 0;
  // The pattern is a string token, the 13 letters and a terminating zero, 15 bytes in all, which
  // is also why shorter bytecode is turned away above.
  for (std::uint32_t i = 0; i + kTextLength + 2 <= size; ++i) {
    if (base[code + i] != kStringConst ||
        std::memcmp(base + code + i + 1, kText, kTextLength) != 0 || base[code + i + 1 + kTextLength] != 0) {
      continue;
    }
    std::uint32_t value = i + kTextLength + 2;  // the token after the string's end
    // The first match decides: if no whole float constant follows it, the search ends without
    // looking at later strings.
    if (value + 5 > size || base[code + value] != kFloatConst) return 0;
    // Returns the guest address of the constant's four bytes, not their value. A constant other
    // than 0.0 is refused, because the caller writes 0 back after its run.
    return LoadU32(base, code + value + 1) == 0 ? code + value + 1 : 0;
  }
  return 0;
}

// The token byte with which `function`'s bytecode reads its field at `field`; 0 when none.
std::uint8_t FieldToken(const std::uint8_t* base, std::uint32_t function, std::uint32_t field) {
  std::uint32_t code = LoadU32(base, function + kStructBytecode);
  std::uint32_t size = BytecodeSize(base, function);
  if (code == 0 || size < 9) return 0;
  // Looks for nine bytes in a row: any token, a zero word, then the field's address. Every byte
  // offset is tried, as the tokens are not parsed, and the first match supplies the token.
  for (std::uint32_t i = 0; i + 9 <= size; ++i) {
    if (LoadU32(base, code + i + 1) == 0 && LoadU32(base, code + i + 5) == field) return base[code + i];
  }
  return 0;
}

// Builds one assignment per name, storing it as a string constant in element i of the array at
// `field`, and ends with an empty return. The single name "On" takes 23 bytes (7 for the
// assignment and index, 9 for the field, 7 for the string) and the ending 3, so 26.
std::vector<std::uint8_t> ValueNamesCode(const std::vector<std::u16string>& names, std::uint8_t token,
                                         std::uint32_t field) {
  std::vector<std::uint8_t> code;
  for (std::size_t i = 0; i < names.size(); ++i) {
    code.insert(code.end(), {kLet, kArrayElement, kIntConst});
    PutU32(code, static_cast<std::uint32_t>(i));
    code.push_back(token);
    PutU32(code, 0);
    PutU32(code, field);
    code.push_back(kUnicodeStringConst);
    for (char16_t c : names[i]) {
      code.push_back(static_cast<std::uint8_t>(c >> 8));
      code.push_back(static_cast<std::uint8_t>(c));
    }
    code.insert(code.end(), {0, 0});
  }
  code.insert(code.end(), {kReturn, kNothing, kEndOfScript});
  return code;
}

}  // namespace

// Returns false when the scene or the option is not the port's concern. Once PcOptionLiveChange
// has taken the change the answer is true, even if the list then cannot be rebuilt.
bool HandleLiveChange(PPCContext& ctx, std::uint8_t* base, std::uint32_t function, int psid) {
  if (!OwnerNamed(base, function, "UIScene_Options")) return false;
  int category = CategoryOf(base, ctx.r3.u32);
  float value = LoadF32(base, FrameLocals(base, ctx));
  int row = 0;
  bool rows_changed = false;
  if (!tolva::menu::PcOptionLiveChange(category, psid, value, row, rows_changed)) return false;
  if (!rows_changed) return true;

  std::uint32_t populate = FindClassFunction(base, OwnerOf(base, function), "PopulateOptionsList");
  if (populate == 0) {
    Log(spdlog::level::warn, "[Tolva options] PopulateOptionsList not found; the list is not rebuilt");
    return true;
  }
  std::uint32_t rebuild = RebuildListCode(base, populate);
  if (rebuild == 0) return true;
  std::uint32_t zero = SelectedIndexZero(base, populate);
  if (zero != 0) {
    // The list is to come up with `row` selected, so the 0.0 inside PopulateOptionsList's own
    // bytecode is replaced for this one run; row 3 is written as 0x40400000. It must be put back
    // right after, or later runs of the function would start on that row too.
    StoreU32(base, zero, FloatBits(static_cast<float>(row)));
    RunCode(ctx, base, rebuild);
    StoreU32(base, zero, 0);
  } else {
    // Without the constant to patch, the row cannot be passed on, so row 0 is what gets remembered
    // and logged.
    row = 0;
    RunCode(ctx, base, rebuild);
  }
  g_selected_row.store(row);
  Log(spdlog::level::info, "[Tolva options] List rebuilt with {} rows, selection on row {}",
      tolva::menu::PcOptionsShownRows(category), row);
  return true;
}

// Runs bytecode that fills the function's OptionValues with the port's names for this setting,
// whose id is the first word of the locals. False means that nothing was run.
bool FillOwnValueNames(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t locals = FrameLocals(base, ctx);
  auto psid = static_cast<int>(LoadU32(base, locals));
  std::vector<std::u16string> names;
  if (!tolva::menu::PcOptionValueNames(psid, names) || names.empty()) return false;
  std::u16string key;
  for (const std::u16string& name : names) {
    key += name;
    // The zero after each name keeps different lists apart: "ab", "c" and "a", "bc" would
    // otherwise share one key.
    key.push_back(u'\0');
  }

  std::uint32_t code = 0;
  {
    detail::OptionsValues& made = detail::g_options_values;
    std::lock_guard lock(made.value_names_mutex);
    if (auto it = made.value_names_code.find(key); it != made.value_names_code.end()) {
      code = it->second;
    } else {
      // The search starts from the function itself rather than a class, since OptionValues is one
      // of the function's own variables. The token is copied from the function's existing
      // bytecode, so the generated code addresses the variable in the same way.
      std::uint32_t field = FindClassFunction(base, function, "OptionValues");
      std::uint8_t token = field == 0 ? 0 : FieldToken(base, function, field);
      if (token == 0) {
        Log(spdlog::level::warn,
            "[Tolva options] GetProfileSettingValue_SpecialCase is not as expected; no value names");
        return false;
      }
      std::vector<std::uint8_t> bytes = ValueNamesCode(names, token, field);
      code = GuestHeapAlloc(static_cast<std::uint32_t>(bytes.size()));
      if (code == 0) return false;
      std::memcpy(base + code, bytes.data(), bytes.size());
      // Kept by names alone, so settings with the same list of names share one block of guest
      // memory.
      made.value_names_code.emplace(key, code);
      Log(spdlog::level::info, "[Tolva options] Value names bytecode for {} names ({} bytes, OptionValues token 0x{:02X})",
          names.size(), bytes.size(), token);
    }
  }
  // The lock is released by now, so it is not held while guest code runs.
  RunCode(ctx, base, code);
  return true;
}

void RequestRestart() {
  std::function<void()> restart = RestartHandler();
  Log(spdlog::level::info, "[Tolva options] Restarting the game to apply Video settings");
  if (restart) restart();
}

// The parameter is located by its name in the frame's function; a frame without a function or
// without that parameter counts as not accepted.
bool IsResetAccepted(std::uint8_t* base, std::uint32_t frame) {
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  std::int32_t at = function == 0 ? -1 : ParamOffset(base, function, "SelectedInputAlias");
  if (at < 0) return false;
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  return NameText(base, LoadU32(base, locals + static_cast<std::uint32_t>(at))) == "ResetAccept";
}

void SplitContentUpdatesOnce(PPCContext& ctx, std::uint8_t* base) {
  // The first call uses up the only attempt, whatever its outcome.
  if (detail::g_options_values.content_updates_checked.exchange(true)) return;
  std::uint32_t cls = ctx.r3.u32 == 0 ? 0 : LoadU32(base, ctx.r3.u32 + kObjectClass);
  std::uint32_t package = cls;
  // Climbs from the object's class through its outers to the outermost one, the package. The limit
  // of 64 steps ends the climb even if the chain never does.
  for (int depth = 0; package != 0 && depth < 64; ++depth) {
    std::uint32_t outer = LoadU32(base, package + kObjectOuter);
    if (outer == 0) break;
    package = outer;
  }
  if (package == 0) return;
  const ContentUpdate& update = kContentUpdates[0];
  if (ObjectName(base, package) != update.package) return;
  for (int i = 0; i < 4; ++i) {
    if (LoadU32(base, package + kPackageGuid + 4 * i) != update.guid[i]) return;
  }
  std::uint32_t array = package + kPackageGenerations;
  std::uint32_t data = LoadU32(base, array);
  // Only a package with exactly one generation, holding the update's 89804, is changed; one that
  // already has two is left alone.
  if (LoadU32(base, array + 4) != 1 || data == 0 || LoadU32(base, data) != update.update_count) return;

  // The guest routine takes its arguments in r3 to r5, which still hold the current call's values,
  // so these are saved and put back around it.
  std::uint64_t saved[3] = {ctx.r3.u64, ctx.r4.u64, ctx.r5.u64};
  ctx.r3.u64 = array;
  ctx.r4.u64 = 2;
  ctx.r5.u64 = 4;
  __imp__sub_822B0E30(ctx, base);
  ctx.r3.u64 = saved[0];
  ctx.r4.u64 = saved[1];
  ctx.r5.u64 = saved[2];
  // Growing may move the elements, so the data address is read again before anything is written
  // through it.
  data = LoadU32(base, array);
  if (data == 0) return;
  StoreU32(base, data, update.base_count);
  StoreU32(base, data + 4, update.update_count);
  StoreU32(base, array + 4, 2);
  StoreU32(base, array + 8, 2);
  Log(spdlog::level::info, "[Tolva online] {} is a content update: generations {} (base game) and {}",
      update.package, update.base_count, update.update_count);
}

void ClientMenuPosition(PPCContext& ctx, std::uint8_t* base) {
  if (!FLAGS_menu_remove_unused_storage_()) return;
  std::uint32_t locals = FrameLocals(base, ctx);
  // Compared as a float first: casting NaN or a value out of int's range is undefined.
  float shown = LoadF32(base, locals);
  if (!(shown > -1.0f && shown < 3.0f)) return;
  auto position = static_cast<int>(shown);
  // Positions 0, 1 and 2 become 0, 2 and 4. The cast drops any fraction first, so 1.5 also gives
  // 2.
  StoreU32(base, locals, FloatBits(static_cast<float>(position * 2)));
}

// Returns true when the press is swallowed, which happens only on the title screen and only for
// Start or A.
bool IgnoreOtherPlayersStart(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  if (!OwnerNamed(base, function, "UIScene_FrontEnd") || ctx.r3.u32 == 0) return false;
  if ((LoadU32(base, ctx.r3.u32 + kFrontEndTitleFlag) & kTitleScreenBit) == 0) return false;
  std::int32_t controller = SmallParam(base, function, ctx.r4.u32, "ControllerId");
  // Controller 0 is player one, whose press goes through; a negative result is let through as
  // well.
  if (controller <= 0) return false;
  std::uint32_t locals = FrameLocals(base, ctx);
  std::string button = NameText(base, LoadU32(base, locals + kButtonName));
  if (button != "XboxTypeS_Start" && button != "XboxTypeS_A") return false;
  // Only event 0 is logged, so the other events of the same button are swallowed without a line.
  if (base[locals + kButtonEvent] == 0) {
    Log(spdlog::level::info, "[Tolva co-op] Title screen: player {} pressed {}; only player 1 starts",
        controller + 1, button);
  }
  // r5 holds the address for the function's result, when there is one; the 1 stored there reports
  // the input as handled.
  if (ctx.r5.u32 != 0) StoreU32(base, ctx.r5.u32, 1);
  return true;
}

}  // namespace tolva::script
