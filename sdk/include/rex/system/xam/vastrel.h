#pragma once
// The game program's client of the Vastrel online service. Every call may
// come from any thread, every frame; records come back as copies and no call
// waits on the network.
//
// The calls go to the installed service. Until one is installed they answer
// as a client with no service behind it: offline, not signed in, no room.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex::system::xam::vastrel {

enum class State : int { kOffline = 0, kWorking = 1, kConnected = 2, kFailed = 3 };
enum class PartyType : int { kJoinable = 0, kInviteOnly = 1 };

struct Status {
  State state = State::kOffline;
  PartyType party_type = PartyType::kJoinable;
  std::string code;  // letters, digits and '-' only
  std::uint32_t virtual_ip = 0;
  bool host = false;
  bool party_leader = false;
  bool in_match = false;
  std::uint32_t host_ip = 0;
  std::string error;  // error key of the last failure
};

struct Identity {
  bool known = false;
  std::string gamertag;
  int tag = 0;
  bool glow = false;  // the account carries the game's glow unlock
};

// The round trip of the current room: to its host for a member (direct or
// through the relay); a host knows no trip of its own.
struct Latency {
  bool host = false;
  bool known = false;  // a round trip has been measured
  int milliseconds = 0;
  bool direct = false;
};


// Friends, invitations and notices of the overlay.
struct Friend {
  std::uint32_t id = 0;
  std::string name;
  std::string gamertag;
  bool favourite = false;
  std::string last_seen;  // ISO 8601 UTC time, or empty
  bool online = false;
  bool playing = false;
  std::uint32_t title_id = 0;
  bool joinable = false;
  bool busy = false;
  bool with_you = false;
  bool arrived_after_you = false;
};

struct Invitation {
  std::string id;
  std::uint32_t from_id = 0;
  std::string from_name;
};

enum class NoticeKind : int {
  kInvitation = 0,
  kFriendRequest = 1,
  kFriendJoined = 2,
  kFriendOnline = 3,
  kHostLeft = 4,
  kJoinRefused = 5,
  kMapNotShared = 6,
  kServiceNotice = 7,
  kServiceWarning = 8,
};

// For kServiceWarning: `id` is the action, `from_id` the minutes, `from_name` the scope.
struct Notice {
  NoticeKind kind = NoticeKind::kInvitation;
  std::string id;
  std::uint32_t from_id = 0;
  std::string from_name;
};

enum class SearchPhase : int { kIdle = 0, kSearching = 1, kHost = 2, kJoin = 3, kStopped = 4, kFailed = 5 };

struct SearchStatus {
  SearchPhase phase = SearchPhase::kIdle;
  std::vector<std::string> players;  // "gamertag#tag"
  std::vector<std::string> party;
  std::string mode;  // "playlist:" and the id
  std::string error;
};

enum class PartySearchState : int { kIdle = 0, kSearching = 1, kFound = 2 };

// The party leader's search as a member sees it.
struct PartySearch {
  PartySearchState state = PartySearchState::kIdle;
  std::vector<std::string> modes;
  std::int64_t searching_ms = 0;
  std::vector<std::string> players;
  std::vector<std::string> party;
};

enum class OverlayPage : int { kFriends = 0, kInvitations = 1, kRoom = 2, kSettings = 3 };

// Called exactly once, perhaps on another thread, within the client's
// request time limit: "" for success, else an error key.
using Done = std::function<void(const std::string& result)>;

// Each team is a list of player names, which may end in a "#" suffix.
using Teams = std::vector<std::vector<std::string>>;

// The digits of a room code (Crockford's base 32); a code is eight of them.
inline constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kCodeLength = 8;

// The service's address: the environment variable VASTREL_API_URL when it is
// set, else the option vastrel_api_url the launcher passes; empty when that
// is neither https nor http on a loopback host (a session never goes out in
// the clear), or when neither gives one.
std::string ServiceAddress();
// Once at start: logs which service the game program talks to, if any.
void Start();
// The title id the game names itself by to the service and knows its own
// players by: the option vastrel_title_id the launcher passes (its registry's),
// else the kit's own. Saved files keep the kit's. Zero is unknown: an option
// of zeros is none.
std::uint32_t TitleId();
// Whether a title id the service tells (a friend's) is this game's: never for
// an unknown one (0), whatever this game's own is.
bool PlaysThisGame(std::uint32_t title_id);

// State.
Status GetStatus();
Identity GetIdentity();
bool InRoom();
bool Connected();
bool ServiceReachable();
bool LiveSignedIn();
std::string SignInRefusal();  // the refusal's error key; empty when not refused
void CheckService();
Latency GetLatency();

// Codes: upper case, separators dropped, the look-alikes I, L and O read as 1, 1 and 0.
std::string NormalizeCode(std::string_view text);
bool IsValidCode(std::string_view code);
std::string DisplayCode(std::string_view code);  // "ABCD-EFGH" for a valid code

// Rooms.
void HostGame(std::uint32_t title_id, int players, PartyType party_type);
// "" when the join started, else the refusal's error key.
std::string JoinGame(std::string_view code);
void TellJoinRefused(std::string_view refusal);
void Leave();
void SetPartyType(PartyType party_type);
bool TakeLostRoom();
bool TakeFailedRoom();

// Matches.
Teams MatchTeams();
void RefreshMatchTeams(std::optional<bool> in_lobby);
void MatchLobbyReady();
void MatchLost();
void EndMatch();
void LeaveMatch();
void HoldNextMatch();
void StopMatchmaking();
void TellMapNotShared();

// Invites.
bool TakeMemberMatchInvite();
bool HasPendingMatchInvite();
bool DeliverMatchInvite();
void RetryMatchInvite();

// Host changes.
bool TakeHostSilent();
bool TakeHostMovedOut();
void SetSystemVersionOverride(std::uint32_t version, int value);


// Friends and invitations.
void RefreshIdentity();
bool HasOtherMembers();  // others are in the room
std::vector<Friend> Friends();
void RefreshFriends();
void JoinFriend(std::uint32_t id, Done done);
void InviteFriend(std::uint32_t id);
// `name_and_number` is "name#number"; the result "friends" means they are friends now.
void SendFriendRequest(const std::string& name_and_number, Done done);
std::vector<Invitation> Invitations();
void AcceptInvitation(const std::string& id, Done done);
void DeclineInvitation(const std::string& id, Done done);
// New notices, oldest first, each handed over once.
std::vector<Notice> TakeNotices();
std::string Availability();  // "online", "busy" or "invisible"
void SetAvailability(const std::string& value, Done done);
void SetOverlayShown(bool shown);
bool OverlayShown();

// Versus search.
void SetSearchModes(std::vector<std::string> modes);
void ResetSearchStatus();
// Blocks until the search ends; returns soon after StopMatchmaking.
SearchStatus Matchmake(std::string_view game);
SearchStatus GetSearchStatus();
PartySearch FollowPartySearch();

// What answers the calls above. The default service has nothing behind it.
class Service {
 public:
  virtual ~Service() = default;

  virtual Status GetStatus() = 0;
  virtual Identity GetIdentity() = 0;
  virtual bool InRoom() = 0;
  virtual bool Connected() = 0;
  virtual bool ServiceReachable() = 0;
  virtual bool LiveSignedIn() = 0;
  virtual std::string SignInRefusal() = 0;
  virtual void CheckService() = 0;

  virtual void HostGame(std::uint32_t title_id, int players, PartyType party_type) = 0;
  virtual std::string JoinGame(const std::string& code) = 0;
  virtual void TellJoinRefused(const std::string& refusal) = 0;
  virtual void Leave() = 0;
  virtual void SetPartyType(PartyType party_type) = 0;
  virtual bool TakeLostRoom() = 0;
  virtual bool TakeFailedRoom() = 0;

  virtual Teams MatchTeams() = 0;
  virtual void RefreshMatchTeams(std::optional<bool> in_lobby) = 0;
  virtual void MatchLobbyReady() = 0;
  virtual void MatchLost() = 0;
  virtual void EndMatch() = 0;
  virtual void LeaveMatch() = 0;
  virtual void HoldNextMatch() = 0;
  virtual void StopMatchmaking() = 0;
  virtual void TellMapNotShared() = 0;

  virtual bool TakeMemberMatchInvite() = 0;
  virtual bool HasPendingMatchInvite() = 0;
  virtual bool DeliverMatchInvite() = 0;
  virtual void RetryMatchInvite() = 0;

  virtual bool TakeHostSilent() = 0;
  virtual bool TakeHostMovedOut() = 0;
  virtual void SetSystemVersionOverride(std::uint32_t version, int value) = 0;
  virtual Latency GetLatency() { return {}; }

  // Without a service behind them: nothing listed, every request refused as unreachable.
  virtual void RefreshIdentity() {}
  virtual bool HasOtherMembers() { return false; }
  virtual std::vector<Friend> Friends() { return {}; }
  virtual void RefreshFriends() {}
  virtual void JoinFriend(std::uint32_t, Done done) { if (done) done("network"); }
  virtual void InviteFriend(std::uint32_t) {}
  virtual void SendFriendRequest(const std::string&, Done done) { if (done) done("network"); }
  virtual std::vector<Invitation> Invitations() { return {}; }
  virtual void AcceptInvitation(const std::string&, Done done) { if (done) done("network"); }
  virtual void DeclineInvitation(const std::string&, Done done) { if (done) done("network"); }
  virtual std::vector<Notice> TakeNotices() { return {}; }
  virtual std::string Availability() { return "online"; }
  virtual void SetAvailability(const std::string&, Done done) { if (done) done("network"); }
  virtual void SetOverlayShown(bool) {}
  virtual bool OverlayShown() { return false; }
  virtual void SetSearchModes(std::vector<std::string>) {}
  virtual void ResetSearchStatus() {}
  virtual SearchStatus Matchmake(const std::string&) {
    SearchStatus status;
    status.phase = SearchPhase::kFailed;
    status.error = "network";
    return status;
  }
  virtual SearchStatus GetSearchStatus() { return {}; }
  virtual PartySearch FollowPartySearch() { return {}; }
};

// Installs `service` (not owned; it must outlive its use) and returns the one
// it replaces; nullptr puts back the service with nothing behind it.
Service* InstallService(Service* service);

// A stand-in service that a test build of the game carries: `named` answers
// whether the build's options ask for it and, the first time they do,
// installs it (or logs why it cannot). Asked before the client starts, which
// it then replaces, and while no service is installed.
void SetStandIn(bool (*named)());

}  // namespace rex::system::xam::vastrel
