/*
 * Keeps this player's room, match and search state in memory and moves it along with the service's
 * answers and events. Requests go out through the link with a callback; the callback takes the
 * mutex, and most of them first compare the generation number they captured with the current one,
 * so that an answer to something already left is dropped. Events enter through OnEvent and change
 * the same fields. Matchmake blocks on the condition variable that answers, events and stops
 * notify. The mutex is not recursive and a callback may run inside Post, so the lock is released
 * before calling the link, Refresh or another locking method.
 */
#include "vastrel_rooms.h"

#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "rex/logging.h"
#include "vastrel_rooms/rooms.h"

namespace rex::system::xam::vastrel {
namespace {

namespace r = tolva::rooms;
using json = nlohmann::json;

// A word not listed here becomes kIdle, which the search's answer handler turns back into
// kSearching while a search is under way.
SearchPhase PhaseOf(const std::string& phase) {
  if (phase == "searching") return SearchPhase::kSearching;
  if (phase == "host") return SearchPhase::kHost;
  if (phase == "join") return SearchPhase::kJoin;
  if (phase == "stopped") return SearchPhase::kStopped;
  if (phase == "failed") return SearchPhase::kFailed;
  return SearchPhase::kIdle;
}

// Both the wait in Matchmake and the check against late answers rest on this: kIdle and kSearching
// are the phases that can still change.
bool Ended(SearchPhase phase) {
  return phase == SearchPhase::kHost || phase == SearchPhase::kJoin || phase == SearchPhase::kStopped ||
         phase == SearchPhase::kFailed;
}

// The room code and the teams are not part of this status; callers keep them in search_code_ and
// teams_ themselves.
SearchStatus StatusOf(const r::Search& search) {
  SearchStatus out;
  out.phase = PhaseOf(search.phase);
  out.players = search.players;
  out.party = search.party;
  out.mode = search.mode;
  out.error = search.error;
  return out;
}

const char* PartyWord(PartyType type) { return type == PartyType::kInviteOnly ? "invite_only" : "joinable"; }

void Info(const std::string& line) { log::core()->info("[Tolva online] {}", line); }
void Warn(const std::string& line) { log::core()->warn("[Tolva online] {}", line); }

}  // namespace

// --- The room -------------------------------------------------------------

void Rooms::Apply(const json& answer) {
  // An answer without a readable room changes nothing here, so callers that must tell the
  // difference call read_room first.
  auto room = r::read_room(answer);
  if (!room) return;
  status_.state = State::kConnected;
  status_.code = room->code;
  status_.party_type = room->party == r::kInviteOnly ? PartyType::kInviteOnly : PartyType::kJoinable;
  status_.host = room->host;
  status_.party_leader = room->leader;
  status_.in_match = room->in_match;
  status_.virtual_ip = room->virtual_ip;
  status_.host_ip = room->host_ip;
  status_.error.clear();
  members_ = room->members;
}

// Drops the room and counts the loss for TakeLostRoom. The generation moves on so that requests
// still out for the old room cannot bring it back. The caller passes the result to TellLostMatch
// once it has unlocked.
bool Rooms::Lost(const std::string& why) {
  ++generation_;
  // Read before the status is reset, which would clear it.
  const bool match = status_.in_match;
  status_ = Status{};
  status_.error = "room_closed";
  members_.clear();
  teams_.clear();
  pending_invite_ = false;
  ++lost_rooms_;
  Info("The Vastrel room is lost: " + why);
  return match;
}

void Rooms::TellLostMatch(bool match) {
  // In a match the overlay says so too; out of one the game's own message box does.
  if (match) link_.Tell({NoticeKind::kHostLeft, {}, 0, {}});
}

// Ends both HostGame and JoinGame. An answer that arrived but holds no room counts as the failure
// "server", because Apply would silently leave the state at kWorking.
void Rooms::Entered(std::uint64_t generation, const std::optional<json>& answer, const std::string& error,
                    bool joining) {
  Lock lock(mutex_);
  if (generation != generation_) return;  // left or moved on meanwhile
  std::string failure = error;
  if (answer && !r::read_room(*answer)) failure = "server";
  if (failure.empty()) {
    before_join_.reset();
    Apply(*answer);
    Info(fmt::format("{} the Vastrel room {}", joining ? "In" : "Hosting", DisplayCode(status_.code)));
  } else {
    // Kept for the warning below, since the reset clears it.
    const std::string code = status_.code;
    status_ = Status{};
    status_.state = State::kFailed;
    status_.error = failure;
    members_.clear();
    // Starts the hold after which BackFromFailedJoin restores the earlier room. Without a
    // remembered room the status simply stays failed.
    if (joining && before_join_) back_at_ = std::chrono::steady_clock::now() + failed_join_hold;
    // A room that could not be opened fails the party the game made for it;
    // a join that was refused leaves the player where they were.
    if (!joining) ++failed_rooms_;
    Warn(fmt::format("{} failed: {}", joining ? "Joining the Vastrel room " + DisplayCode(code) : "Opening a Vastrel room",
                     failure));
  }
  changed_.notify_all();
}

// The state is kWorking as soon as this returns, unless the answer already ran inside Post;
// Entered then makes it kConnected or kFailed.
void Rooms::HostGame(std::uint32_t title_id, int players, PartyType party_type) {
  std::uint64_t generation;
  {
    Lock lock(mutex_);
    // Taken under the same lock as the new status, so the number and the status belong together
    // when the answer is compared.
    generation = ++generation_;
    before_join_.reset();
    back_at_.reset();
    status_ = Status{};
    status_.state = State::kWorking;
    // Set before the answer comes: OnEvent tells a pending join from a pending hosting by this
    // flag.
    status_.host = true;
    status_.party_leader = true;
    status_.party_type = party_type;
    members_.clear();
  }
  link_.Post(r::kHostPath,
             {{"title_id", fmt::format("{:08X}", title_id)}, {"players", players}, {"party", PartyWord(party_type)}},
             [this, generation](const std::optional<json>& answer, const std::string& error) {
               Entered(generation, answer, error, false);
             });
}

// An empty result means the request was sent, not that the room was entered; a non-empty one is
// the reason nothing was sent.
std::string Rooms::JoinGame(const std::string& text) {
  const std::string code = NormalizeCode(text);
  if (!IsValidCode(code)) return std::string(r::kRoomNotFound);
  if (!link_.SignedIn()) return "network";
  std::uint64_t generation;
  {
    Lock lock(mutex_);
    // Must come first: once the hold has passed, the player counts as connected to the earlier
    // room again, which decides the checks below.
    BackFromFailedJoin();
    if (status_.state == State::kConnected && status_.code == code) return std::string(r::kAlreadyIn);
    generation = ++generation_;
    back_at_.reset();
    // From a room, that room is remembered. While a join is pending or just refused, the room
    // remembered earlier stays: in room A, a refused join to B followed at once by a join to C
    // still leads back to A if C refuses. From any other state there is nothing to return to.
    if (status_.state == State::kConnected) {
      before_join_ = status_;
      members_before_ = members_;
    } else if (status_.state != State::kWorking && status_.state != State::kFailed) {
      before_join_.reset();
    }
    status_ = Status{};
    status_.state = State::kWorking;
    // A refusal event is matched against this code while the join is pending.
    status_.code = code;
    members_.clear();
  }
  link_.Post(r::kJoinPath, {{"code", code}}, [this, generation](const std::optional<json>& answer, const std::string& error) {
    Entered(generation, answer, error, true);
  });
  return {};
}

void Rooms::TellJoinRefused(const std::string& refusal) {
  link_.Tell({NoticeKind::kJoinRefused, refusal.empty() ? std::string("network") : refusal, 0, {}});
}

void Rooms::Leave() {
  bool was_in;
  {
    Lock lock(mutex_);
    BackFromFailedJoin();
    // A room set aside by a pending or refused join counts too, because the service may still hold
    // the player in it.
    was_in = status_.state == State::kConnected || status_.state == State::kWorking || before_join_.has_value();
    ++generation_;
    before_join_.reset();
    back_at_.reset();
    status_ = Status{};
    members_.clear();
    teams_.clear();
    pending_invite_ = false;
    changed_.notify_all();
  }
  if (was_in) Post(r::kLeavePath, json::object());
}

// Acts for the host of a connected room. The new type shows at once, and the room in the answer
// then replaces the status.
void Rooms::SetPartyType(PartyType party_type) {
  std::uint64_t generation;
  {
    Lock lock(mutex_);
    if (status_.state != State::kConnected || !status_.host) return;
    status_.party_type = party_type;
    // Read without moving it on: the room stays the same, so other requests for it remain valid.
    generation = generation_;
  }
  link_.Post(r::kPartyPath, {{"party", PartyWord(party_type)}},
             [this, generation](const std::optional<json>& answer, const std::string& error) {
               Lock lock(mutex_);
               if (generation != generation_) return;
               if (answer) Apply(*answer);
               else Warn("The room's party type did not change: " + error);
             });
}

// Each call takes one loss: after two lost rooms it returns true twice, then false. The other
// counting Take methods work the same way.
bool Rooms::TakeLostRoom() {
  Lock lock(mutex_);
  if (lost_rooms_ == 0) return false;
  --lost_rooms_;
  return true;
}

bool Rooms::TakeFailedRoom() {
  Lock lock(mutex_);
  if (failed_rooms_ == 0) return false;
  --failed_rooms_;
  return true;
}

// There is no timer; the methods that call this apply the return when they next run. With a hold
// of 3000 ms, a status read 2999 ms after the refusal is still failed, and one at 3000 ms or later
// shows the earlier room.
void Rooms::BackFromFailedJoin() {
  if (!back_at_ || !before_join_ || status_.state != State::kFailed || std::chrono::steady_clock::now() < *back_at_)
    return;
  status_ = *before_join_;
  members_ = members_before_;
  before_join_.reset();
  back_at_.reset();
  Info("Back in the Vastrel room " + DisplayCode(status_.code) + " after the refused join");
}

Status Rooms::RoomStatus() {
  Lock lock(mutex_);
  BackFromFailedJoin();
  return status_;
}

bool Rooms::InRoom() {
  Lock lock(mutex_);
  BackFromFailedJoin();
  return status_.state == State::kConnected;
}

bool Rooms::HasOtherMembers() {
  Lock lock(mutex_);
  BackFromFailedJoin();
  return status_.state == State::kConnected && members_.size() > 1;
}

// Fills in the host flag alone; the other fields keep their defaults.
Latency Rooms::GetLatency() {
  Lock lock(mutex_);
  Latency out;
  out.host = status_.state == State::kConnected && status_.host;
  return out;
}

// Asks about the current room without moving the generation on, so a host, join or leave made
// meanwhile makes the answer void.
void Rooms::Refresh() {
  std::uint64_t generation;
  {
    Lock lock(mutex_);
    if (status_.state != State::kConnected) return;
    generation = generation_;
  }
  link_.Post(r::kRoomPath, json::object(), [this, generation](const std::optional<json>& answer, const std::string&) {
    Lock lock(mutex_);
    // A look that failed says nothing of the room.
    if (!answer || generation != generation_) return;
    bool match = false;
    // Read before Apply overwrites it, to notice a room that has just become a match.
    const bool was_match = status_.in_match;
    // Three outcomes: a readable room replaces the status, an explicit null under "room" means the
    // room is gone, and anything else leaves the state as it was.
    if (r::read_room(*answer)) Apply(*answer);
    else if (answer->is_object() && answer->contains("room") && (*answer)["room"].is_null())
      match = Lost("the service has no room for this player");
    // A room that turned out to be a match (a party member carried along) has teams to learn.
    const bool teams = !was_match && status_.in_match;
    changed_.notify_all();
    // The calls below either reach the link or take the mutex themselves.
    lock.unlock();
    TellLostMatch(match);
    if (teams) RefreshMatchTeams(std::nullopt);
  });
}

// A connected room is counted as lost. A pending host or join just returns to the default status,
// with its answer made void and no loss counted.
void Rooms::Forget(const std::string& why) {
  Lock lock(mutex_);
  bool match = false;
  if (status_.state == State::kConnected) {
    match = Lost(why);
  } else if (status_.state == State::kWorking) {
    ++generation_;
    status_ = Status{};
  }
  // A search under way ends failed, so that its wait and the menu over it end too.
  if (searching_ && !Ended(search_.phase)) {
    search_.phase = SearchPhase::kFailed;
    search_.error = "network";
    Info("The Vastrel search is given up: " + why);
  }
  searching_ = false;
  changed_.notify_all();
  lock.unlock();
  TellLostMatch(match);
}

// --- Events ---------------------------------------------------------------

bool Rooms::OnEvent(std::string_view name, const json& data) {
  // True is also returned for a room event that is dropped, such as one about another room; false
  // means the name is unknown here.
  Lock lock(mutex_);
  const std::string code = r::text_of(data, "code");
  const bool ours = status_.state == State::kConnected && code == status_.code;
  if (name == r::kMemberJoined || name == r::kMemberLeft) {
    if (!ours) return true;
    // The event carries the whole list, which replaces the old one instead of being edited.
    members_ = r::names_of(data, "members");
    if (name == r::kMemberJoined) {
      const std::string who = r::text_of(data, "name");
      Info("Into the Vastrel room came " + who);
      lock.unlock();
      link_.Tell({NoticeKind::kFriendJoined, {}, 0, who});
    }
    return true;
  }
  if (name == r::kRoomLost || name == r::kMatchEnded) {
    // Lost runs only when the event names the current room, because && stops at a false left side;
    // match is then true only if that room was a match's.
    const bool match = ours && Lost(r::text_of(data, "reason").empty() ? "closed" : r::text_of(data, "reason"));
    changed_.notify_all();
    lock.unlock();
    TellLostMatch(match);
    return true;
  }
  if (name == r::kHostChanged) {
    if (!ours) return true;
    if (r::text_of(data, "reason") == "silent") ++host_silent_;
    else ++host_moved_out_;
    Info("The Vastrel room has a new host: " + r::text_of(data, "host"));
    lock.unlock();
    Refresh();  // whether the new host is this player
    return true;
  }
  if (name == r::kJoinRefused) {
    if (status_.state == State::kWorking && !status_.host && code == status_.code) {
      // The join request's own answer may still be on its way; this keeps it from overwriting the
      // refusal.
      ++generation_;
      status_ = Status{};
      status_.state = State::kFailed;
      status_.error = r::text_of(data, "error").empty() ? "room_closed" : r::text_of(data, "error");
      changed_.notify_all();
    }
    return true;
  }
  if (name == r::kMapNotShared) {
    if (!ours) return true;
    lock.unlock();
    link_.Tell({NoticeKind::kMapNotShared, {}, 0, r::text_of(data, "name")});
    return true;
  }
  if (name == r::kMatchFound) {
    r::Search found = r::read_search(data);
    if (!searching_ || (found.phase != "host" && found.phase != "join")) return true;
    // The phase and the code must both be stored before EnterFoundMatch, which reads them from the
    // members.
    search_ = StatusOf(found);
    search_code_ = found.code;
    teams_ = found.teams;
    EnterFoundMatch();
    changed_.notify_all();
    return true;
  }
  if (name == r::kMatchInvite) {
    // The counter and the flag are taken separately, by TakeMemberMatchInvite and
    // DeliverMatchInvite. Two invites count twice but leave a single pending flag.
    ++member_invites_;
    pending_invite_ = true;
    Info("Vastrel sends the match's invite (" + DisplayCode(code) + ")");
    // A party member is carried into the leader's match: its room is the match's now.
    const bool carried = !searching_ && status_.state == State::kConnected && code != status_.code;
    lock.unlock();
    if (carried) Refresh();
    return true;
  }
  return false;
}

// --- Matches --------------------------------------------------------------

Teams Rooms::MatchTeams() {
  Lock lock(mutex_);
  return teams_;
}

// One request is out at a time: further calls return until its answer, good or failed, clears the
// flag.
void Rooms::RefreshMatchTeams(std::optional<bool> in_lobby) {
  {
    Lock lock(mutex_);
    if (teams_asked_ || status_.state != State::kConnected || !status_.in_match) return;
    teams_asked_ = true;
  }
  json body = json::object();
  // Without a value the field is left out of the body, so "not said" differs from false.
  if (in_lobby) body["in_lobby"] = *in_lobby;
  link_.Post(r::kTeamsPath, std::move(body), [this](const std::optional<json>& answer, const std::string&) {
    Lock lock(mutex_);
    teams_asked_ = false;
    if (answer) teams_ = r::read_teams(*answer);
  });
}

// Sends one word about the match to the service; outside a connected room nothing goes out.
void Rooms::Lobby(std::string_view word) {
  {
    Lock lock(mutex_);
    if (status_.state != State::kConnected) return;
  }
  Post(r::kLobbyPath, {{"state", word}});
}

void Rooms::MatchLobbyReady() { Lobby(r::kLobbyReady); }
void Rooms::MatchLost() { Lobby(r::kLobbyLost); }
void Rooms::EndMatch() { Lobby(r::kLobbyEnd); }
void Rooms::HoldNextMatch() { Lobby(r::kLobbyHold); }

void Rooms::LeaveMatch() {
  // Sent before the reset below, since Lobby needs the connected state.
  Lobby(r::kLobbyLeave);
  // The service takes the player out of the match's room; so does this side, without a loss to report.
  Lock lock(mutex_);
  // In a room that is not a match, the word has been sent but the room is kept.
  if (!status_.in_match) return;
  ++generation_;
  status_ = Status{};
  members_.clear();
  teams_.clear();
}

void Rooms::TellMapNotShared() {
  {
    Lock lock(mutex_);
    if (status_.state != State::kConnected) return;
  }
  Post(r::kMapNotSharedPath, json::object());
}

bool Rooms::TakeMemberMatchInvite() {
  Lock lock(mutex_);
  if (member_invites_ == 0) return false;
  --member_invites_;
  return true;
}

bool Rooms::HasPendingMatchInvite() {
  Lock lock(mutex_);
  return pending_invite_;
}

bool Rooms::DeliverMatchInvite() {
  Lock lock(mutex_);
  // Reads and clears in one step, so one pending invite is delivered once.
  return std::exchange(pending_invite_, false);
}

// For a player who joined the match; its host has no invite to ask for again.
void Rooms::RetryMatchInvite() {
  {
    Lock lock(mutex_);
    if (!status_.in_match || status_.host) return;
  }
  Post(r::kInvitePath, json::object());
}

bool Rooms::TakeHostSilent() {
  Lock lock(mutex_);
  if (host_silent_ == 0) return false;
  --host_silent_;
  return true;
}

bool Rooms::TakeHostMovedOut() {
  Lock lock(mutex_);
  if (host_moved_out_ == 0) return false;
  --host_moved_out_;
  return true;
}

void Rooms::SetSystemVersionOverride(std::uint32_t version, int value) {
  Lock lock(mutex_);
  // Repeating the current version does nothing. The field starts at 0, so a first call with 0 logs
  // nothing either.
  if (version_override_ == version) return;
  version_override_ = version;
  log::core()->debug("[Tolva online] The system version reads {:08X} for {} s while the host changes", version, value);
}

// --- The versus search ------------------------------------------------------

void Rooms::SetSearchModes(std::vector<std::string> modes) {
  Lock lock(mutex_);
  modes_ = std::move(modes);
}

void Rooms::ResetSearchStatus() {
  Lock lock(mutex_);
  // A running search keeps its status, because Matchmake waits on it.
  if (!searching_) search_ = SearchStatus{};
}

// Closes the search for both ways out of Matchmake. The match has usually been entered by then, in
// which case EnterFoundMatch returns early.
SearchStatus Rooms::Searched() {
  searching_ = false;
  EnterFoundMatch();
  return search_;
}

// Can be called repeatedly for one match: from the event, from an answer and from the end of the
// search. It does nothing without a found phase and a valid code.
void Rooms::EnterFoundMatch() {
  const SearchStatus& out = search_;
  if ((out.phase != SearchPhase::kHost && out.phase != SearchPhase::kJoin) || !IsValidCode(search_code_)) return;
  // Entering again would move the generation on and void requests already out for this room, and
  // would clear what Refresh had learned.
  if (status_.state == State::kConnected && status_.in_match && status_.code == search_code_) return;
  // The match has a room of its own, which this player is in now.
  ++generation_;
  // Addresses are empty after this reset; the Refresh at the end of Matchmake asks for them.
  status_ = Status{};
  status_.state = State::kConnected;
  status_.code = search_code_;
  status_.host = out.phase == SearchPhase::kHost;
  status_.party_leader = true;
  status_.in_match = true;
  status_.party_type = PartyType::kInviteOnly;
  members_ = out.players;
  Info(fmt::format("Vastrel found a match of {} ({} players): this player {}", out.mode, out.players.size(),
                   out.phase == SearchPhase::kHost ? "hosts it" : "joins it"));
}

// Blocks the calling thread until the search ends or is stopped. It sends the search, then sleeps
// until an event or answer changes the phase, and asks for the state itself after each quiet
// search_poll.
SearchStatus Rooms::Matchmake(const std::string& game) {
  std::uint64_t generation;
  std::vector<std::string> modes;
  {
    Lock lock(mutex_);
    generation = ++search_generation_;
    searching_ = true;
    stopped_ = false;
    search_ = SearchStatus{};
    search_code_.clear();
    search_.phase = SearchPhase::kSearching;
    modes = modes_;
  }
  // Answers of this search only: a later one has its own number.
  auto take = [this, generation](const std::optional<json>& answer, const std::string& error, int* misses) {
    Lock lock(mutex_);
    // The phase check keeps a late look from reopening a search that has already ended.
    if (generation != search_generation_ || !searching_ || Ended(search_.phase)) return;
    if (!answer) {
      // The service's refusal ends the search; a look that did not get through is tried again.
      if (error != "network" || (misses && ++*misses >= search_misses)) {
        search_.phase = SearchPhase::kFailed;
        search_.error = error.empty() ? "network" : error;
      }
    } else {
      if (misses) *misses = 0;
      r::Search got = r::read_search(*answer);
      search_ = StatusOf(got);
      // An answer without teams or code leaves those that an event or earlier answer brought.
      if (!got.teams.empty()) teams_ = got.teams;
      if (!got.code.empty()) search_code_ = got.code;
      // A search not yet known to the service, or an unlisted phase word, still reads as
      // searching.
      if (search_.phase == SearchPhase::kIdle) search_.phase = SearchPhase::kSearching;
      EnterFoundMatch();
    }
    changed_.notify_all();
  };
  Info(fmt::format("Searching Vastrel for a {} match ({} modes)", game, modes.size()));
  link_.Post(r::kSearchPath, {{"game", game}, {"modes", modes}},
             [take](const std::optional<json>& answer, const std::string& error) { take(answer, error, nullptr); });

  // Shared with the callbacks, which may run after this method has returned.
  auto misses = std::make_shared<int>(0);
  auto looking = std::make_shared<std::atomic<bool>>(false);
  SearchStatus result;
  // Locked after the request, whose callback may run on this thread and takes the mutex.
  Lock lock(mutex_);
  for (;;) {
    // Tested before the phase, so a stop that coincides with an ended search gives kStopped.
    if (stopped_ || generation != search_generation_) {
      search_ = SearchStatus{};
      search_.phase = SearchPhase::kStopped;
      return Searched();
    }
    if (Ended(search_.phase)) {
      result = Searched();
      break;
    }
    // True means a stop or an end, which the top of the loop handles; false means search_poll
    // passed without either. Room changes notify the same condition, but then the test fails and
    // the wait goes on for the rest of its time. A newer search is not part of the test, so it is
    // noticed after the timeout.
    if (changed_.wait_for(lock, search_poll, [&] { return stopped_ || Ended(search_.phase); })) continue;
    // No word for a while: look at the search, one look at a time.
    if (looking->exchange(true)) continue;
    lock.unlock();
    link_.Post(r::kSearchStatePath, json::object(),
               [take, misses, looking](const std::optional<json>& answer, const std::string& error) {
                 take(answer, error, misses.get());
                 looking->store(false);
               });
    lock.lock();
  }
  // Refresh takes the mutex itself.
  lock.unlock();
  if (result.phase == SearchPhase::kHost || result.phase == SearchPhase::kJoin) Refresh();  // its members and addresses
  return result;
}

// Returns without waiting: the flag wakes Matchmake, which reports kStopped, while the service is
// told separately.
void Rooms::StopMatchmaking() {
  {
    Lock lock(mutex_);
    if (!searching_) return;
    stopped_ = true;
    changed_.notify_all();
  }
  Post(r::kStopPath, json::object());
}

SearchStatus Rooms::GetSearchStatus() {
  Lock lock(mutex_);
  return search_;
}

// Returns what is known now and asks for news, so a caller that polls usually sees the answer to
// an earlier call; the first result may be the default. The host of a room gets the default
// without a request.
PartySearch Rooms::FollowPartySearch() {
  {
    Lock lock(mutex_);
    if (status_.state != State::kConnected || status_.host) return {};
    if (party_asked_) return party_search_;
    party_asked_ = true;
  }
  link_.Post(r::kPartySearchPath, json::object(), [this](const std::optional<json>& answer, const std::string&) {
    Lock lock(mutex_);
    party_asked_ = false;
    PartySearch out;
    if (answer) {
      r::PartySearch got = r::read_party_search(*answer);
      out.state = got.state == "searching" ? PartySearchState::kSearching
                  : got.state == "found"   ? PartySearchState::kFound
                                           : PartySearchState::kIdle;
      out.modes = got.modes;
      out.searching_ms = got.searching_ms;
      out.players = got.players;
      out.party = got.party;
    }
    // A failed request stores the default too, so an old search is not shown as still running.
    party_search_ = out;
  });
  // Locked anew because the callback may already have run inside Post and updated the result.
  Lock lock(mutex_);
  return party_search_;
}

void Rooms::Post(std::string_view path, json body) {
  // The path is copied because the view's text may be gone when the answer comes.
  link_.Post(path, std::move(body), [path = std::string(path)](const std::optional<json>& answer, const std::string& error) {
    if (!answer) log::core()->debug("[Tolva online] Vastrel did not take {}: {}", path, error);
  });
}

}  // namespace rex::system::xam::vastrel
