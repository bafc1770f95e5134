#include "testing/online_state.h"

#include <memory>

#include "script/match.h"
#include "script/match_state.h"
#include "script/party_state.h"
#include "script/squad.h"
#include "script/state.h"

namespace tolva::script::testing {
namespace {

// A fresh run's state in place of the one a test left. No thread of the
// hooks runs between tests, so none holds its locks.
template <class State>
void Renew(State& state) {
  std::destroy_at(&state);
  std::construct_at(&state);
}

}  // namespace

void ForgetLobbyJoinState() {
  Renew(detail::g_lobby_join);
  g_invite_waits_since.store(0);
}

void ForgetMatchState() {
  Renew(detail::g_host_rules);
  Renew(detail::g_lobby_maps);
  ForgetLobbyJoinState();
  Renew(detail::g_match_steps);
  g_saved_round = SavedRound{};
  g_matchmade_match.store(false);
  g_matchmade_lobby_lost.store(false);
  g_host_leave_requested.store(false);
  g_room_message_pending.store(false);
  g_invite_retries.store(0);
  g_invite_retry_at.store(0);
  g_left_lobby_by_choice.store(false);
  g_connection_error_message.store(0);
  g_vote_leaves_out_maps.store(false);
  g_drawing_vote_maps.store(false);
  g_vote_match_mode.store(-1);
  g_custom_map_id.store(-1);
  g_dlc_campaign_chosen.store(false);
}

void ForgetManageInviteHeading() { Renew(detail::g_heading); }
void ForgetMatchPlayers() { Renew(detail::g_match_players); }
void ForgetStartupParty() { Renew(detail::g_startup_party); }
int BootParty() { return detail::g_startup_party.boot.load(); }
void ResetSameSideHits() { detail::g_same_side_hits.store(0); }

}  // namespace tolva::script::testing
