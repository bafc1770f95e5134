// The requests of the port's graphics and versus online menus, carried out
// on the guest's script thread where guest functions may run: the
// brightness calibration, the restart offer after Video changes (the game's
// own reset message box with its texts and answer swapped), the matchmade
// lobby, the campaign journal and the match invites.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "log/log.h"
#include "menu/pc_options.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/vastrel.h"
#include "script/watched_names.h"

namespace tolva::script {
namespace {

namespace vastrel = rex::system::xam::vastrel;

// Handed to PcOptionsCategoryClosed when the graphics menu has closed; the restart offer needs a
// true answer for this category.
constexpr int kVideoCategory = 1;
constexpr std::uint32_t kFrontEndResult = 0x1C;  // in the IsInFrontEnd block

// Bytecode tokens.
constexpr std::uint8_t kStringConst = 0x1F;
constexpr std::uint8_t kNameConst = 0x21;

constexpr std::string_view kResetTitle = "ResetOptions_Title";
constexpr std::string_view kResetMessage = "ResetOptions_Message";
constexpr std::string_view kRestartTitle = "TolvaRestart_Title";
constexpr std::string_view kRestartMessage = "TolvaRestart_Message";
// The replacement texts are written over the guest's strings in place, so equal lengths keep each
// NUL and the bytecode after it where they are. Both titles have 18 characters and both messages
// 20.
static_assert(kResetTitle.size() == kRestartTitle.size() && kResetMessage.size() == kRestartMessage.size());

LocalsArea g_calibration_locals{64};
LocalsArea g_dialog_locals{64};
LocalsArea g_journal_locals{256};
LocalsArea g_front_end_call{32};

// The first position p >= 1 of the string constant `text` (0x1F at p - 1,
// the text at p and its NUL); 0 when the bytecode has none.
std::uint32_t FindStringConst(const std::uint8_t* code, std::uint32_t size, std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  // p starts at 1 so that the token before it is inside the code, and the bound keeps the NUL
  // inside too. An 18-character text in 20 bytes of code fits only at p = 1: token at 0, text at 1
  // to 18, NUL at 19.
  for (std::uint32_t p = 1; p + length + 1 <= size; ++p) {
    // The NUL test rejects a longer string that merely begins with the text.
    if (code[p - 1] == kStringConst && std::memcmp(code + p, text.data(), length) == 0 && code[p + length] == 0) {
      return p;
    }
  }
  return 0;
}

// The position after the 0x21 token of the name constant `name` with number 0.
std::uint32_t FindNameConst(const std::uint8_t* base, std::uint32_t code, std::uint32_t size, int name) {
  // A match takes 9 bytes: the token, a 4-byte name index and a 4-byte number. A hit returns at
  // least 1, which leaves 0 free to mean not found.
  for (std::uint32_t i = 0; i + 9 <= size; ++i) {
    if (rex::memory::Load<std::uint8_t>(base, code + i) == kNameConst &&
        LoadU32(base, code + i + 1) == static_cast<std::uint32_t>(name) && LoadU32(base, code + i + 5) == 0) {
      return i + 1;
    }
  }
  return 0;
}

// Writes no NUL: the one already in the bytecode ends the new text, which must therefore be as
// long as the old.
void WriteText(std::uint8_t* base, std::uint32_t at, std::string_view text) {
  std::memcpy(base + at, text.data(), text.size());
}

void OpenJournal(PPCContext& ctx, std::uint8_t* base, std::uint32_t scene) {
  std::uint32_t journal = FindInheritedFunction(base, ClassOf(base, scene), "HandleOpenJournal");
  if (journal == 0) {
    Log(spdlog::level::warn, "[Tolva online] Versus online: HandleOpenJournal not found");
    return;
  }
  std::uint32_t locals = g_journal_locals.Take(base);
  if (locals == 0) return;
  std::uint32_t pad = g_front_end_controller.load();
  // The pad number goes into whichever of these parameters the guest function has; names it lacks
  // give a negative offset and are skipped.
  for (const char* param : {"ControllerId", "ControllerIdx", "ControllerIndex", "PlayerIndex"}) {
    std::int32_t at = ParamOffset(base, journal, param);
    if (at < 0) continue;
    std::uint32_t address = locals + static_cast<std::uint32_t>(at);
    // A full word stored into a one-byte parameter would also overwrite the three bytes after it.
    if (ParamSize(base, journal, param) == 1) {
      rex::memory::Store<std::uint8_t>(base, address, static_cast<std::uint8_t>(pad));
    } else {
      StoreU32(base, address, pad);
    }
  }
  // Set before the call so that whatever runs inside HandleOpenJournal already sees it.
  g_journal_from_versus.store(true);
  RunOnObject(ctx, base, scene, journal, locals);
  Log(spdlog::level::info, "[Tolva online] Versus online: the Journal opens");
}

}  // namespace

void RunGraphicsMenuRequests(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t scene = g_graphics_scene.load();
  // Leaves before any request is taken, so pending ones wait for a tick that has a graphics scene.
  if (scene == 0) return;
  // Taking the request clears it first: if the callback is not found, it is dropped with one
  // warning and not tried again every tick.
  if (g_calibration_request.exchange(false)) {
    std::uint32_t video = FindInheritedFunction(base, ClassOf(base, scene), "Callback_VideoOptions");
    if (video == 0) {
      Log(spdlog::level::warn, "[Tolva options] Callback_VideoOptions not found; brightness calibration unavailable");
    } else if (std::uint32_t locals = g_calibration_locals.Take(base); locals != 0) {
      g_calibration_from_graphics.store(true);
      Log(spdlog::level::info, "[Tolva options] Opening the brightness calibration screen from the graphics menu");
      RunOnObject(ctx, base, scene, video, locals);
    }
  }
  // The closing is used up even outside the front end; there the category is not asked about and
  // no offer follows.
  if (g_graphics_closed.exchange(false) && g_front_end.load() &&
      tolva::menu::PcOptionsCategoryClosed(kVideoCategory)) {
    OpenRestartDialog(ctx, base, 0, scene);
  }
}

// Borrows Callback_ResetDefaults: patches its title, message and accept name, runs it, then puts
// them back. The function is found through the scene if there is one, otherwise through the class
// that owns return_to_main; with both 0 there is only a warning.
void OpenRestartDialog(PPCContext& ctx, std::uint8_t* base, std::uint32_t return_to_main, std::uint32_t scene) {
  int reset_accept = NameIndex(kResetAcceptAlias);
  int generic_accept = NameIndex(kGenericAcceptAlias);
  std::uint32_t reset = 0;
  if (scene != 0) {
    reset = FindInheritedFunction(base, ClassOf(base, scene), "Callback_ResetDefaults");
  } else if (return_to_main != 0) {
    reset = FindClassFunction(base, LoadU32(base, return_to_main + kObjectOuter), "Callback_ResetDefaults");
  }
  if (reset_accept < 0 || generic_accept < 0 || reset == 0) {
    Log(spdlog::level::warn, "[Tolva options] The restart message box is not available");
    return;
  }
  std::uint32_t code = LoadU32(base, reset + kStructBytecode);
  std::uint32_t size = BytecodeSize(base, reset);
  std::uint32_t title = code == 0 ? 0 : FindStringConst(base + code, size, kResetTitle);
  std::uint32_t message = code == 0 ? 0 : FindStringConst(base + code, size, kResetMessage);
  std::uint32_t alias = code == 0 ? 0 : FindNameConst(base, code, size, reset_accept);
  // All three positions must be known before the first write, so the bytecode is never left half
  // patched.
  if (title == 0 || message == 0 || alias == 0) {
    Log(spdlog::level::warn, "[Tolva options] Callback_ResetDefaults is not as expected; no restart message box");
    return;
  }
  // Taken before patching too, so that the early return leaves the guest's function as it was.
  std::uint32_t locals = g_dialog_locals.Take(base);
  if (locals == 0) return;

  WriteText(base, code + title, kRestartTitle);
  WriteText(base, code + message, kRestartMessage);
  StoreU32(base, code + alias, static_cast<std::uint32_t>(generic_accept));
  g_restart_dialog.store(true);
  // Said before the box runs: an accept answered within it restarts the game,
  // which ends the process before this thread would log again.
  Log(spdlog::level::info, "[Tolva options] Offered to restart the game to apply Video settings");
  if (scene != 0) {
    RunOnObject(ctx, base, scene, reset, locals);
  } else {
    RunInstead(ctx, base, reset, locals);
  }
  // The game's own reset box runs this same bytecode, so it must get its texts and answer back.
  // The next restart offer also searches for the original strings and would find nothing if the
  // replacements stayed.
  WriteText(base, code + title, kResetTitle);
  WriteText(base, code + message, kResetMessage);
  StoreU32(base, code + alias, static_cast<std::uint32_t>(reset_accept));
}

// False means either that the guest said no or that it could not be asked.
bool IsInFrontEnd(PPCContext& ctx, std::uint8_t* base, std::uint32_t return_to_main) {
  std::uint32_t check = FindClassFunction(base, LoadU32(base, return_to_main + kObjectOuter), "IsInFrontEnd");
  if (check == 0) return false;
  std::uint32_t block = g_front_end_call.Take(base);
  if (block == 0) return false;
  std::uint64_t saved_r5 = ctx.r5.u64;
  // The guest function gets the address for its result in r5. The result word lies at bytes 28 to
  // 31 of the block, the end of the 32 the area is made with. The caller's r5 is put back after
  // the call.
  ctx.r5.u64 = block + kFrontEndResult;
  RunInstead(ctx, base, check, block);
  ctx.r5.u64 = saved_r5;
  return LoadU32(base, block + kFrontEndResult) != 0;
}

void RunVersusOnlineRequests(PPCContext& ctx, std::uint8_t* base) {
  // Outside the main menu nothing is taken, so requests stay posted until the player is back
  // there.
  if (!InMainMenu(base)) return;
  std::uint64_t player_input = ctx.r3.u64;
  std::uint64_t frame = ctx.r4.u64;
  // Playlist 0 is a valid request, which is why -1 stands for none.
  if (int playlist = g_menu_lobby_request.exchange(-1); playlist >= 0) {
    std::uint32_t party_game = WorldGame(base, ctx.r3.u32, "PartyGame");
    if (party_game == 0 || !LaunchMatchmadeLobby(ctx, base, party_game, playlist, 0)) {
      Log(spdlog::level::warn, "[Tolva online] Versus online: no party game to open the lobby with");
    }
    // The lobby's guest calls may leave the registers changed.
    ctx.r3.u64 = player_input;
    ctx.r4.u64 = frame;
  }
  if (g_menu_journal_request.exchange(false)) {
    // Without a front end scene the request is already cleared, so the journal does not open later
    // by itself.
    if (std::uint32_t scene = g_front_end_scene.load(); scene != 0) OpenJournal(ctx, base, scene);
  }
  // A member's invite is turned into the menu's own request, so both are delivered by the one path
  // below.
  if (vastrel::TakeMemberMatchInvite()) g_menu_invite_request.store(true);
  std::int64_t retry_at = g_invite_retry_at.load();
  // 0 means no retry is due. The time is cleared before the retry, so one set time fires once.
  if (retry_at != 0 && retry_at <= SteadyNanos()) {
    g_invite_retry_at.store(0);
    vastrel::RetryMatchInvite();
  }
  if (g_menu_invite_request.exchange(false)) {
    bool delivered = vastrel::DeliverMatchInvite();
    // A delivered invite ends the run of retries, and the count starts again from 0 for the next
    // one.
    if (delivered) g_invite_retries.store(0);
    Log(spdlog::level::info, "{}", std::string("[Tolva online] Versus online: the match's invite ") +
                                 (delivered ? "is given to the game" : "was not there"));
  }
}

}  // namespace tolva::script
