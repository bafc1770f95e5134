#pragma once
// The online match and party hooks put back as a fresh run has them, and
// what their tests read of them.

namespace tolva::script::testing {

// The lobby's invite and join patches, the glow log and the waiting invite.
void ForgetLobbyJoinState();
// Everything the match hooks noted: host rules, lobby maps and joins, the
// saved round and the match steps.
void ForgetMatchState();
// The captured Manage/Invite heading, its properties, refresh call and generated code.
void ForgetManageInviteHeading();
// The noted match players and the party panel's timers.
void ForgetMatchPlayers();
// The launcher's join request and the start-up party being chosen.
void ForgetStartupParty();
// The start-up party of the running choice: 0 none, 1 Vastrel, 2 System Link, 3 Local.
int BootParty();
void ResetSameSideHits();

}  // namespace tolva::script::testing
