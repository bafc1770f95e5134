// The game's front-end menu script made to follow the port's menu changes:
// the main menu's Options and Quit Game entries, the Versus menu's online
// entry, the options categories that lead to the port's menus, the Video
// list with its calibration row, the credits on Y and the keyboard's
// Return and Escape as the menus' confirm and back.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "input/input.h"
#include "log/log.h"
#include "menu/pc_options.h"
#include "menu_patches/menu_patches.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/memory/memory.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/menu_hooks_state.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/trace.h"

namespace tolva::script {

// One instance for the whole process. It holds the latches that let the quit request and the two
// bytecode patches run once, and start_taken, which remembers for each controller whether its
// current Start press was swallowed.
detail::FrontEndMenus detail::g_front_end_menus;

namespace {

constexpr std::uint8_t kVersusMenu = 11;
// Used in three ways that must agree: the scene's category byte, the category number given to the
// menu code, and the byte constant that LetVideoPlayLeaveSound looks for in bytecode.
constexpr int kVideoCategory = 1;
constexpr int kCreditsCategory = 8;
constexpr int kRoleAuthority = 3;

// Guest layout of the options and front-end scenes.
constexpr std::uint32_t kOptionsCategory = 0x404;  // byte
constexpr std::uint32_t kCategories = 0x3F8;       // data, then count at +4
// Stride of the categories array: category 1 starts 64 bytes after the data pointer.
constexpr std::uint32_t kCategorySize = 64;
constexpr std::uint32_t kCategoryRows = 0x28;      // data, count +0x2C, capacity +0x30
// Stride of a category's rows; the first word of a row is the PSID that SetShownRows sorts by.
constexpr std::uint32_t kRowSize = 48;
constexpr std::uint32_t kFrontEndTitleFlag = 0x3E8;
constexpr std::uint8_t kTitleScreenBit = 0x80;
constexpr std::uint32_t kFunctionFirstParam = 0x44;
constexpr std::uint32_t kFunctionCodeSize = 0x50;

// FilterButtonInput's parameter block.
constexpr std::uint32_t kButtonName = 4;
constexpr std::uint32_t kButtonEvent = 12;
constexpr std::uint8_t kPressed = 0;
// Any event other than these two ends a hold in TakeKeyboardStartAsMenuKey.
constexpr std::uint8_t kRepeated = 2;

// Bytecode tokens.
constexpr std::uint8_t kLocalVariable = 0x00;
constexpr std::uint8_t kEndFunctionParams = 0x16;
constexpr std::uint8_t kSelf = 0x17;
constexpr std::uint8_t kByteConst = 0x24;
// A whole operand in one byte, unlike kIntConstByte, whose value follows in the next byte.
constexpr std::uint8_t kIntOne = 0x26;
constexpr std::uint8_t kIntConstByte = 0x2C;
constexpr std::uint8_t kIntGreaterEqual = 0x99;
constexpr std::uint8_t kIntEqual = 0x9A;

constexpr std::uint16_t kMenuButtonA = 0x1000;  // X_INPUT_GAMEPAD_A
constexpr std::uint16_t kMenuButtonB = 0x2000;  // X_INPUT_GAMEPAD_B

LocalsArea g_start_button_locals{16};

// The outer of a function is the class that declares it. The hooks use it both to tell which scene
// they are in and to find sibling callbacks.
std::uint32_t OwnerClass(const std::uint8_t* base, std::uint32_t function) {
  return LoadU32(base, function + kObjectOuter);
}

// The button press a FilterButtonInput call handles.
struct ButtonPress {
  int controller = -1;
  std::string button;
  std::uint8_t event = 0;
};

// Reads the frame through r4, so it has to run before anything that may change the context's
// registers.
ButtonPress PressOf(PPCContext& ctx, const std::uint8_t* base, std::uint32_t function) {
  std::uint32_t locals = LoadU32(base, ctx.r4.u32 + kFrameLocals);
  return {SmallParam(base, function, ctx.r4.u32, "ControllerId"), NameText(base, LoadU32(base, locals + kButtonName)),
          LoadU8(base, locals + kButtonEvent)};
}

// A zero result address means there is nowhere to put the return value, so the write is skipped.
// The return is always true, so a hook can end with it.
bool Handled(std::uint8_t* base, std::uint32_t result) {
  if (result != 0) StoreU32(base, result, 1);
  return true;
}

bool TitleScreen(const std::uint8_t* base, std::uint32_t front_end_scene) {
  return (LoadU8(base, front_end_scene + kFrontEndTitleFlag) & kTitleScreenBit) != 0;
}

// The host's Return in the pregame lobby, which is the lobby's own Start.
bool HostStartsLobby(const std::uint8_t* base, std::uint32_t scene) {
  if (BoolPropertySet(base, scene, "bIsInCustomMapSelection")) return false;
  std::int32_t gri_at = ClassPropertyOffset(base, LoadU32(base, scene + kObjectClass), "GRI");
  if (gri_at < 0) return false;
  std::uint32_t gri = LoadU32(base, scene + static_cast<std::uint32_t>(gri_at));
  // A null or implausibly low reference is not an object, so its Role is not read.
  if (gri < kFirstObjectAddress) return false;
  return GetIntField(base, gri, "Role") == kRoleAuthority;
}

// Runs the scene's `name` in place of FilterButtonInput with its own locals.
bool RunForButton(PPCContext& ctx, std::uint8_t* base, std::uint32_t function, const char* name,
                  std::string_view missing, std::string_view opening) {
  std::uint32_t callback = FindClassFunction(base, OwnerClass(base, function), name);
  if (callback == 0) {
    Log(spdlog::level::warn, "{}", missing);
    return false;
  }
  // Taken before RunInstead, which gets the context and may leave another value in r5.
  std::uint32_t result = ctx.r5.u32;
  Log(spdlog::level::info, "{}", opening);
  RunInstead(ctx, base, callback, 0);
  return Handled(base, result);
}

}  // namespace

void OpenOptionsFromMainMenu(PPCContext& ctx, std::uint8_t* base, std::uint32_t handle_menu_selection) {
  std::uint32_t start = FindClassFunction(base, OwnerClass(base, handle_menu_selection), "Callback_StartButtonPressed");
  if (start == 0) {
    Log(spdlog::level::warn, "[Tolva menus] Callback_StartButtonPressed not found; the Options option does nothing");
    return;
  }
  // The callback gets its own locals block, whose first word is the stored front-end controller,
  // instead of the block of HandleMenuSelection.
  std::uint32_t locals = g_start_button_locals.Take(base);
  if (locals == 0) return;
  StoreU32(base, locals, g_front_end_controller.load());
  Log(spdlog::level::info, "[Tolva menus] Opening the Options from the main menu");
  RunInstead(ctx, base, start, locals);
}

// Returns true when the player picked the port's online entry. On false the game's function goes
// on, perhaps with a changed SelectedOption. With the online entry at 1, option 0 stays 0, 1
// returns true and 2 becomes 3. The change is made in the caller's locals, so a second pass over
// the same frame would shift it again.
bool VersusMenuChoice(std::uint8_t* base, std::uint32_t frame) {
  int online_option = tolva::menu::VersusOnlineOption();
  if (online_option < 0) return false;
  std::uint32_t function = LoadU32(base, frame + kFrameFunction);
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  std::int32_t parent_at = ParamOffset(base, function, "ParentScreen");
  std::int32_t selected_at = ParamOffset(base, function, "SelectedOption");
  std::int32_t simulating_at = ParamOffset(base, function, "bIsSimulating");
  if (parent_at < 0 || selected_at < 0) return false;
  if (LoadU8(base, locals + static_cast<std::uint32_t>(parent_at)) != kVersusMenu) return false;
  std::uint32_t selected_address = locals + static_cast<std::uint32_t>(selected_at);
  auto option = static_cast<std::int32_t>(LoadU32(base, selected_address));
  // Unlike the other two parameters this one may be absent, which counts as a real choice.
  bool simulated = simulating_at >= 0 && LoadU32(base, locals + static_cast<std::uint32_t>(simulating_at)) != 0;
  if (option < online_option) return false;
  // A replayed choice of the online entry returns false with the option unchanged, so it does not
  // open the online entry again.
  if (option == online_option) return !simulated;
  StoreU32(base, selected_address, static_cast<std::uint32_t>(option + 1));
  Log(spdlog::level::info, "[Tolva online] Versus' menu: option {} is the game's {}{}", option,
      option + 1, simulated ? " (replayed)" : "");
  return false;
}

void RequestQuit() {
  if (detail::g_front_end_menus.quit_requested.exchange(true)) return;
  std::function<void()> quit = QuitHandler();
  Log(spdlog::level::info, "[Tolva menu] Quit Game chosen");
  if (quit) quit();
}

namespace {
// A size word that runs past the guest memory is bad guest data: nothing is patched.
bool CodeFits(const std::uint8_t* base, std::uint32_t function, std::uint32_t code, std::uint32_t size) {
  // The sum is made in 64 bits: code FFFFFFF0 with size 20 hex would wrap to 10 hex in 32 bits and
  // pass.
  if (std::uint64_t{code} + size <= rex::memory::kGuestSpaceSize) return true;
  Log(spdlog::level::warn, "[Tolva menus] {}: {} bytes of bytecode at {:08X} run past the guest memory; "
      "left as the game has it",
      QualifiedName(base, function), size, code);
  return false;
}
}  // namespace

void LetListsShow(std::uint8_t* base, std::uint32_t function) {
  // The latch is set before the checks, so a function that does not match is tried once and not
  // scanned again.
  if (detail::g_front_end_menus.lists_show_done.exchange(true)) return;
  std::uint32_t code = LoadU32(base, function + kStructBytecode);
  std::uint32_t size = LoadU32(base, function + kFunctionCodeSize);
  if (!CodeFits(base, function, code, size)) return;
  // The raw word, as the bytecode holds the parameter's address.
  std::uint32_t first_param = LoadU32(base, function + kFunctionFirstParam);
  bool five_done = false;
  if (code != 0 && size >= 12) {
    // Here i is the end of a 12-byte window, so a size of 12 gives exactly one window, at offset
    // 0.
    for (std::uint32_t i = 12; i <= size; ++i) {
      std::uint32_t at = code + i - 12;
      // The window is the equality token, the local variable token, an eight-byte operand whose
      // high word is zero and whose low word is the first parameter's address, then two bytes that
      // hold the constant compared with.
      if (LoadU8(base, at) != kIntEqual || LoadU8(base, at + 1) != kLocalVariable || LoadU32(base, at + 2) != 0 ||
          LoadU32(base, at + 6) != first_param) {
        continue;
      }
      std::uint8_t a = LoadU8(base, at + 10);
      std::uint8_t b = LoadU8(base, at + 11);
      if (!five_done && a == kIntConstByte && b == 5) {
        // The test "== 5" becomes ">= 4", so categories 4, 6 and up now take the branch that only
        // 5 took. Both edits keep the length, so jump offsets in the code stay valid.
        rex::memory::Store<std::uint8_t>(base, at, kIntGreaterEqual);
        rex::memory::Store<std::uint8_t>(base, at + 11, 4);
        five_done = true;
        // With the graphics menu the later test for 1 is left alone, so Video still skips its
        // list.
        if (tolva::menu::UseGraphicsMenu()) {
          Log(spdlog::level::info,
              "[Tolva options] Video opens the graphics menu; the categories from Controller on open menus of ours");
          return;
        }
      } else if (five_done && a == kIntOne && b == kEndFunctionParams) {
        // The constant 1 becomes Self, also a single byte. Self is an object reference, which no
        // small category number equals, so Video no longer takes the skip.
        rex::memory::Store<std::uint8_t>(base, at + 10, kSelf);
        Log(spdlog::level::info,
            "[Tolva options] Video shows its list; the categories from Controller on open menus of ours");
        return;
      }
    }
  }
  Log(spdlog::level::warn, "[Tolva options] Callback_MenuOptionSelected does not skip 5 and 1 as expected");
}

void LetVideoPlayLeaveSound(std::uint8_t* base, std::uint32_t function) {
  if (detail::g_front_end_menus.leave_sound_done.exchange(true)) return;
  std::uint32_t code = LoadU32(base, function + kStructBytecode);
  std::uint32_t size = LoadU32(base, function + kFunctionCodeSize);
  if (!CodeFits(base, function, code, size)) return;
  for (std::uint32_t i = 0; i + 3 <= size; ++i) {
    if (LoadU8(base, code + i) == kByteConst && LoadU8(base, code + i + 1) == kVideoCategory &&
        LoadU8(base, code + i + 2) == kEndFunctionParams) {
      // Turns the first 24 01 16 into 24 FF 16, so that the code there no longer names the Video
      // category. Only the first match is changed, and the length stays the same.
      rex::memory::Store<std::uint8_t>(base, code + i + 1, 255);
      return;
    }
  }
}

void SetShownRows(std::uint8_t* base, std::uint32_t scene, int category) {
  if (category < 0 || scene == 0) return;
  std::uint32_t categories = LoadU32(base, scene + kCategories);
  std::uint32_t count = LoadU32(base, scene + kCategories + 4);
  if (categories == 0 || static_cast<std::uint32_t>(category) >= count) return;
  int shown = tolva::menu::PcOptionsShownRows(category);
  // Zero means there is no row count to apply, so the category stays as the game has it.
  if (shown == 0) return;
  std::vector<std::uint32_t> psids = tolva::menu::PcOptionsArrangedPsids(category);
  std::uint32_t entry = categories + static_cast<std::uint32_t>(category) * kCategorySize;
  std::uint32_t rows = LoadU32(base, entry + kCategoryRows);
  std::uint32_t row_count = LoadU32(base, entry + kCategoryRows + 4);
  std::uint32_t capacity = LoadU32(base, entry + kCategoryRows + 8);
  auto n = static_cast<std::uint32_t>(psids.size());
  // The rows are read up to n, which can be more than the current count because an earlier call
  // may have lowered it. The hidden rows still lie in the array, so capacity is the limit that
  // matters.
  if (capacity < n) {
    Log(spdlog::level::warn, "[Tolva options] Category {} holds fewer rows than it has ({})", category, n);
    return;
  }
  auto psid_at = [&](std::uint32_t row) { return LoadU32(base, rows + row * kRowSize); };
  if (rows != 0 && row_count != 0 && n != 0) {
    std::vector<std::uint32_t> have;
    for (std::uint32_t k = 0; k < n; ++k) have.push_back(psid_at(k));
    std::vector<std::uint32_t> want = psids;
    std::ranges::sort(have);
    std::ranges::sort(want);
    // Rows are moved only if memory holds exactly the expected PSIDs, in whatever order. Otherwise
    // the order is left alone, though the count below is still set.
    if (have == want) {
      for (std::uint32_t k = 0; k < n; ++k) {
        if (psid_at(k) == psids[k]) continue;
        // Rows before k are already in place, so the search starts after it. From A B C to C A B:
        // k=0 swaps A with C, giving C B A, then k=1 swaps B with A.
        std::uint32_t j = k + 1;
        while (j < n && psid_at(j) != psids[k]) ++j;
        if (j == n) break;
        std::uint8_t* a = base + rows + k * kRowSize;
        std::uint8_t* b = base + rows + j * kRowSize;
        // Whole rows trade places inside the guest's own array, so nothing is lost or allocated.
        std::swap_ranges(a, a + kRowSize, b);
      }
    }
  }
  if (row_count != static_cast<std::uint32_t>(shown)) {
    StoreU32(base, entry + kCategoryRows + 4, static_cast<std::uint32_t>(shown));
    if (spdlog::logger* log = rex::log::core()) {
      log->debug("[Tolva options] Category {} shows {} rows", category, shown);
    }
  }
}

// Returns true when the press is swallowed, and false when the game should see it as its own
// Start.
bool TakeKeyboardStartAsMenuKey(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  ButtonPress press = PressOf(ctx, base, function);
  if (press.button != "XboxTypeS_Start" || press.controller < 0 || press.controller >= kMaxUsers) return false;
  std::atomic<bool>& taken = detail::g_front_end_menus.start_taken[static_cast<std::size_t>(press.controller)];
  std::uint32_t result = ctx.r5.u32;
  // Repeats and the release follow the fate of their press: swallowed if it was, passed on if not.
  // The release also clears the mark.
  if (press.event != kPressed) {
    if (!taken.load()) return false;
    if (press.event != kRepeated) taken.store(false);
    return Handled(base, result);
  }

  using rex::input::mnk::StartKey;
  StartKey key = rex::input::mnk::HeldStartKey();
  std::string scene = ObjectName(base, OwnerClass(base, function));
  std::uint32_t object = ctx.r3.u32;
  bool title_screen = scene == "UIScene_FrontEnd" && TitleScreen(base, object);
  // No held key means that Start did not come from the keyboard, and Return on the title screen is
  // meant as Start, so both go to the game.
  if (key == StartKey::kNone || (key == StartKey::kReturn && title_screen)) {
    taken.store(false);
    return false;
  }
  bool lobby_start = key == StartKey::kReturn && scene == "UIScene_PregameLobby" && HostStartsLobby(base, object);
  // Set before the returns below, so that the later events of this press are swallowed too, even
  // when Escape does nothing.
  taken.store(!lobby_start);
  if (lobby_start) return false;
  if (title_screen) return Handled(base, result);  // Escape does nothing there
  bool enter = key == StartKey::kReturn;
  // Return gets a chance to confirm a custom map first; only if that declines is it turned into an
  // A press.
  if (enter && ConfirmCustomMapWithReturn(ctx, base, function)) return Handled(base, result);
  rex::input::mnk::PressForMenu(enter ? kMenuButtonA : kMenuButtonB);
  Log(spdlog::level::info, "[Tolva menus] {} takes the keyboard's {} as {}", scene,
      enter ? "Return" : "Escape", enter ? "A" : "B");
  return Handled(base, result);
}

bool HandleOptionsButton(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t scene = ctx.r3.u32;
  if (tolva::menu::UseGraphicsMenu() || scene == 0 || ObjectName(base, OwnerClass(base, function)) != "UIScene_Options" ||
      LoadU8(base, scene + kOptionsCategory) != kVideoCategory || g_calibration_open.load()) {
    return false;
  }
  ButtonPress press = PressOf(ctx, base, function);
  if (press.event != kPressed && press.event != kRepeated) return false;
  // Counts the rows by asking for each index until none is found.
  int rows = 0;
  while (tolva::menu::FindPcOption(kVideoCategory, rows) >= 0) ++rows;
  if (rows == 0) return false;  // no rows to move between

  const std::string& button = press.button;
  if (button == "XboxTypeS_DPad_Down" || button == "Gamepad_LeftStick_Down") {
    // Only mirrors the game's own selection: false lets the game move its highlight as well. With
    // 5 rows, down from 4 gives 0.
    g_selected_row.store((g_selected_row.load() + 1) % rows);
    return false;
  }
  if (button == "XboxTypeS_DPad_Up" || button == "Gamepad_LeftStick_Up") {
    // Adding rows first keeps the value from going negative: with 5 rows, up from 0 gives 4.
    g_selected_row.store((g_selected_row.load() + rows - 1) % rows);
    return false;
  }
  bool opens = button == "XboxTypeS_A" || button == "XboxTypeS_DPad_Left" || button == "XboxTypeS_DPad_Right" ||
               button == "Gamepad_LeftStick_Left" || button == "Gamepad_LeftStick_Right";
  // Row 0 is the calibration row. A repeat does not open it, so holding the button acts once.
  if (!opens || press.event != kPressed || g_selected_row.load() != 0) return false;
  std::uint32_t video = FindClassFunction(base, OwnerClass(base, function), "Callback_VideoOptions");
  if (video == 0) {
    Log(spdlog::level::warn, "[Tolva options] Callback_VideoOptions not found; brightness calibration unavailable");
    return false;
  }
  // Set before the callback runs, so that buttons pressed while calibration is open are turned
  // away by the first check above.
  g_calibration_open.store(true);
  std::uint32_t result = ctx.r5.u32;
  Log(spdlog::level::info, "[Tolva options] Opening the brightness calibration screen");
  RunInstead(ctx, base, video, 0);
  return Handled(base, result);
}

bool HandleCreditsButton(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  std::uint32_t scene = ctx.r3.u32;
  if (scene == 0 || ObjectName(base, OwnerClass(base, function)) != "UIScene_Options" ||
      LoadU8(base, scene + kOptionsCategory) != kCreditsCategory) {
    return false;
  }
  ButtonPress press = PressOf(ctx, base, function);
  // Only the first press counts, so holding Y does not start the credits again.
  if (press.event != kPressed || press.button != "XboxTypeS_Y") return false;
  return RunForButton(ctx, base, function, "Callback_Credits",
                      "[Tolva options] Callback_Credits not found; the credits button does nothing",
                      "[Tolva options] Opening the credits");
}

}  // namespace tolva::script
