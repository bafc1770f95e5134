#pragma once
// The calls of the Vastrel service client that the script hooks make.
#include <cstdint>
#include <string>

namespace rex::system::xam::vastrel {

enum class State : int { kOffline = 0, kWorking = 1, kConnected = 2, kFailed = 3 };
enum class PartyType : int { kJoinable = 0, kInviteOnly = 1 };

struct Status {
  State state = State::kOffline;
  PartyType party_type = PartyType::kJoinable;
  std::string code;
  std::uint32_t virtual_ip = 0;
  bool host = false;
  bool party_leader = false;
  bool in_match = false;
  std::uint32_t host_ip = 0;
  std::string error;
};

struct Identity {
  bool known = false;
  std::string gamertag;
  int tag = 0;
  bool glow = false;
};

Status GetStatus();
Identity GetIdentity();
bool InRoom();
bool Connected();
bool ServiceReachable();
void CheckService();
void MatchLobbyReady();
void SetSystemVersionOverride(std::uint32_t version, int value);

}  // namespace rex::system::xam::vastrel
