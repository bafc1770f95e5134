#pragma once
// The game program's client of the Vastrel online service. Every call may
// come from any thread, every frame; records come back as copies and no call
// waits on the network.
//
// The calls go to the installed service. Until one is installed they answer
// as a client with no service behind it: offline, not signed in, no room.
#include <cstdint>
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

// Each team is a list of player names, which may end in a "#" suffix.
using Teams = std::vector<std::vector<std::string>>;

// The digits of a room code (Crockford's base 32); a code is eight of them.
inline constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kCodeLength = 8;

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
};

// Installs `service` (not owned; it must outlive its use) and returns the one
// it replaces; nullptr puts back the service with nothing behind it.
Service* InstallService(Service* service);

}  // namespace rex::system::xam::vastrel
