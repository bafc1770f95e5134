// The rooms and matches of the game program's Vastrel client: the room this
// player hosts or joined, the versus search and its teams, the match's
// invites and host changes. The requests go through the client's link (its
// network thread and session); the channel's room events come in through
// OnEvent. Every call answers from memory at once, except Matchmake.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rex/system/xam/vastrel.h"

namespace rex::system::xam::vastrel {

// What the rooms need of the client.
class RoomLink {
 public:
  virtual ~RoomLink() = default;
  // The answer of a 200, or none and the error key: the service's word, or
  // "network" when it could not be asked.
  using Answer = std::function<void(const std::optional<nlohmann::json>& answer, const std::string& error)>;
  // Sends `body` to `path` with the session, off the calling thread; `done`
  // runs exactly once, on another thread or (when nothing could be sent) on
  // this one.
  virtual void Post(std::string_view path, nlohmann::json body, Answer done) = 0;
  // A notice for the overlay's TakeNotices.
  virtual void Tell(Notice notice) = 0;
  // Signed in, so a room request can be sent.
  virtual bool SignedIn() = 0;
};

class Rooms {
 public:
  explicit Rooms(RoomLink& link) : link_(link) {}
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;

  // A room event of the channel; false for an event that is not the rooms'.
  bool OnEvent(std::string_view name, const nlohmann::json& data);
  // Asks the service for the room's state (the client calls it now and then,
  // and after its channel opens again): a room the service no longer has is
  // lost, as its event would have said.
  void Refresh();
  // The channel or the session is gone for good (`why`): no room, no search.
  void Forget(const std::string& why = "the session ended");

  // The room part of the status (state, party type, code, addresses, host,
  // leader, in match, error).
  Status RoomStatus();
  bool InRoom();
  bool HasOtherMembers();
  Latency GetLatency();

  void HostGame(std::uint32_t title_id, int players, PartyType party_type);
  std::string JoinGame(const std::string& code);
  void TellJoinRefused(const std::string& refusal);
  void Leave();
  void SetPartyType(PartyType party_type);
  bool TakeLostRoom();
  bool TakeFailedRoom();

  Teams MatchTeams();
  void RefreshMatchTeams(std::optional<bool> in_lobby);
  void MatchLobbyReady();
  void MatchLost();
  void EndMatch();
  void LeaveMatch();
  void HoldNextMatch();
  void StopMatchmaking();
  void TellMapNotShared();

  bool TakeMemberMatchInvite();
  bool HasPendingMatchInvite();
  bool DeliverMatchInvite();
  void RetryMatchInvite();

  bool TakeHostSilent();
  bool TakeHostMovedOut();
  void SetSystemVersionOverride(std::uint32_t version, int value);

  void SetSearchModes(std::vector<std::string> modes);
  void ResetSearchStatus();
  SearchStatus Matchmake(const std::string& game);
  SearchStatus GetSearchStatus();
  PartySearch FollowPartySearch();

  // How long Matchmake waits between two looks at the search, and after how
  // many failed looks in a row it gives the search up as unreachable.
  std::chrono::milliseconds search_poll{1000};
  int search_misses = 10;
  // A refused join leaves the player in the room they were in: after this
  // long in the failed state (for the dialogs to say why) the status is that
  // room's again.
  std::chrono::milliseconds failed_join_hold{3000};

 private:
  using Lock = std::unique_lock<std::mutex>;
  // The answer of a room request that moves this player into a room.
  void Entered(std::uint64_t generation, const std::optional<nlohmann::json>& answer, const std::string& error,
               bool joining);
  void Apply(const nlohmann::json& room);  // mutex held
  bool Lost(const std::string& why);       // mutex held; true for a match's room
  void TellLostMatch(bool match);         // mutex not held
  void Lobby(std::string_view word);
  void BackFromFailedJoin();  // mutex held
  void Post(std::string_view path, nlohmann::json body);  // its answer unread
  SearchStatus Searched();  // mutex held
  // A search that found its match puts this player in the match's room at
  // once, so that the search and the room are never read apart.
  void EnterFoundMatch();  // mutex held

  RoomLink& link_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Status status_;
  std::vector<std::string> members_;
  // The room a join left behind, while the join is under way or just refused.
  std::optional<Status> before_join_;
  std::vector<std::string> members_before_;
  std::optional<std::chrono::steady_clock::time_point> back_at_;
  std::uint64_t generation_ = 0;  // moves on with every host, join and leave
  int lost_rooms_ = 0;
  int failed_rooms_ = 0;
  int host_silent_ = 0;
  int host_moved_out_ = 0;
  int member_invites_ = 0;
  bool pending_invite_ = false;
  Teams teams_;
  bool teams_asked_ = false;
  std::vector<std::string> modes_;
  SearchStatus search_;
  std::string search_code_;
  bool searching_ = false;
  bool stopped_ = false;
  std::uint64_t search_generation_ = 0;
  PartySearch party_search_;
  bool party_asked_ = false;
  std::uint32_t version_override_ = 0;
};

// The room and match calls of a service, answered by its Rooms: the client
// derives from it, gives it its link, hands the channel's events to
// rooms().OnEvent, and makes the room part of its own GetStatus from
// rooms().RoomStatus().
class RoomService : public Service {
 public:
  explicit RoomService(RoomLink& link) : rooms_(link) {}
  Rooms& rooms() { return rooms_; }

  bool InRoom() override { return rooms_.InRoom(); }
  bool HasOtherMembers() override { return rooms_.HasOtherMembers(); }
  Latency GetLatency() override { return rooms_.GetLatency(); }

  void HostGame(std::uint32_t title_id, int players, PartyType party_type) override {
    rooms_.HostGame(title_id, players, party_type);
  }
  std::string JoinGame(const std::string& code) override { return rooms_.JoinGame(code); }
  void TellJoinRefused(const std::string& refusal) override { rooms_.TellJoinRefused(refusal); }
  void Leave() override { rooms_.Leave(); }
  void SetPartyType(PartyType party_type) override { rooms_.SetPartyType(party_type); }
  bool TakeLostRoom() override { return rooms_.TakeLostRoom(); }
  bool TakeFailedRoom() override { return rooms_.TakeFailedRoom(); }

  Teams MatchTeams() override { return rooms_.MatchTeams(); }
  void RefreshMatchTeams(std::optional<bool> in_lobby) override { rooms_.RefreshMatchTeams(in_lobby); }
  void MatchLobbyReady() override { rooms_.MatchLobbyReady(); }
  void MatchLost() override { rooms_.MatchLost(); }
  void EndMatch() override { rooms_.EndMatch(); }
  void LeaveMatch() override { rooms_.LeaveMatch(); }
  void HoldNextMatch() override { rooms_.HoldNextMatch(); }
  void StopMatchmaking() override { rooms_.StopMatchmaking(); }
  void TellMapNotShared() override { rooms_.TellMapNotShared(); }

  bool TakeMemberMatchInvite() override { return rooms_.TakeMemberMatchInvite(); }
  bool HasPendingMatchInvite() override { return rooms_.HasPendingMatchInvite(); }
  bool DeliverMatchInvite() override { return rooms_.DeliverMatchInvite(); }
  void RetryMatchInvite() override { rooms_.RetryMatchInvite(); }

  bool TakeHostSilent() override { return rooms_.TakeHostSilent(); }
  bool TakeHostMovedOut() override { return rooms_.TakeHostMovedOut(); }
  void SetSystemVersionOverride(std::uint32_t version, int value) override {
    rooms_.SetSystemVersionOverride(version, value);
  }

  void SetSearchModes(std::vector<std::string> modes) override { rooms_.SetSearchModes(std::move(modes)); }
  void ResetSearchStatus() override { rooms_.ResetSearchStatus(); }
  SearchStatus Matchmake(const std::string& game) override { return rooms_.Matchmake(game); }
  SearchStatus GetSearchStatus() override { return rooms_.GetSearchStatus(); }
  PartySearch FollowPartySearch() override { return rooms_.FollowPartySearch(); }

 private:
  Rooms rooms_;
};

}  // namespace rex::system::xam::vastrel
