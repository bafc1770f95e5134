#pragma once
// What the online party hooks share: the party type the player chose or
// joined, the start-up party, the room's life, and the front end's helpers.
// Everything runs on the guest thread; the state is atomic for the readers
// elsewhere.
#include <atomic>
#include <cstdint>
#include <string>

#include "rex/ppc/context.h"

namespace tolva::script {

// Guest party types (the front end's own numbers).
inline constexpr int kGuestInviteOnly = 0;
inline constexpr int kGuestJoinable = 1;
inline constexpr int kGuestSystemLink = 3;
inline constexpr int kGuestLocal = 4;

// Guest party type (0 or 1) of the Vastrel party chosen or joined; -1 none.
extern std::atomic<int> g_online_party_type;
// The Manage/Invite heading shows the room code (else a mask).
extern std::atomic<bool> g_show_room_code;
// The last room failed: the next start-up party is Local.
extern std::atomic<bool> g_room_failed;
// What GetPartyType answers while the game starts: -1 the game's own, 3 or 4.
extern std::atomic<int> g_startup_party_type;
// 0 none, 1 a Vastrel room, 2 System Link: the party to create in the main menu.
extern std::atomic<int> g_pending_startup_party;

// The player is in the main menu, past the title screen.
bool InMainMenu(const std::uint8_t* base);
// The cleared 64-byte block the join path's guest calls share; 0 without guest heap.
std::uint32_t JoinLocals(std::uint8_t* base);
// The guest party type the party panel shows (0 or 1), or -1 for the game's own.
int ShownOnlinePartyType();
// Closes the Manage/Invite scene on which join-by-code was opened, if it is still that scene.
void CloseManageInviteForJoin(PPCContext& ctx, std::uint8_t* base);

// Hosts a Vastrel room first when `host_room`, then runs the front end's
// CreateSystemLinkParty in place; false when that function is missing.
bool RunSystemLinkParty(PPCContext& ctx, std::uint8_t* base, std::uint32_t front_end_function,
                        bool host_room);

// The Manage/Invite texts of one menu language.
struct ManageInviteTexts {
  std::u16string lobby_id;
  std::u16string show_id;
  std::u16string hide_id;
};
ManageInviteTexts ManageInviteTextsFor(std::uint32_t language);

// The first line of the launcher's join-request file under user_data_root,
// which is deleted once looked at; empty when there is none.
std::string TakeJoinRequestFile();

}  // namespace tolva::script
