#pragma once
// For tests: a Vastrel service whose answers the test sets and whose calls it
// records with their arguments. Installed while it lives.
//
// Set the fields before the code under test runs; from another thread, hold
// `mutex` while changing them. Each Take... call answers true while its count
// is above zero and takes one off.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "rex/system/xam/vastrel.h"

namespace rex::testing {

class FakeVastrel final : public system::xam::vastrel::Service {
 public:
  using PartyType = system::xam::vastrel::PartyType;

  FakeVastrel() { previous_ = system::xam::vastrel::InstallService(this); }
  ~FakeVastrel() override { system::xam::vastrel::InstallService(previous_); }
  FakeVastrel(const FakeVastrel&) = delete;
  FakeVastrel& operator=(const FakeVastrel&) = delete;

  // Back to an offline service with no calls recorded (the observer stays).
  void Reset() {
    std::lock_guard lock(mutex);
    fields = Fields{};
    calls.clear();
  }

  struct Fields {
    system::xam::vastrel::Status status;
    system::xam::vastrel::Identity identity;
    bool in_room = false;
    bool connected = false;
    bool reachable = false;
    bool live_signed_in = false;
    std::string sign_in_refusal;
    std::string join_result;  // JoinGame's answer
    system::xam::vastrel::Teams teams;
    int lost_rooms = 0;
    int failed_rooms = 0;
    int member_match_invites = 0;
    bool pending_match_invite = false;
    int deliverable_match_invites = 0;
    int host_silent = 0;
    int host_moved_out = 0;
    system::xam::vastrel::Latency latency;
  };

  std::mutex mutex;
  Fields fields;
  // Calls as "Name" or "Name(arguments)", in order.
  std::vector<std::string> calls;
  // Also told of every recorded call (a test's own ordered record, say).
  std::function<void(const std::string&)> on_call;

  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }

  system::xam::vastrel::Status GetStatus() override { return Read(&Fields::status); }
  system::xam::vastrel::Identity GetIdentity() override { return Read(&Fields::identity); }
  system::xam::vastrel::Latency GetLatency() override { return Read(&Fields::latency); }
  bool InRoom() override { return Read(&Fields::in_room); }
  bool Connected() override { return Read(&Fields::connected); }
  bool ServiceReachable() override { return Read(&Fields::reachable); }
  bool LiveSignedIn() override { return Read(&Fields::live_signed_in); }
  std::string SignInRefusal() override { return Read(&Fields::sign_in_refusal); }
  void CheckService() override { Note("CheckService"); }

  void HostGame(std::uint32_t title_id, int players, PartyType type) override {
    Note(fmt::format("HostGame({:08X}, {}, {})", title_id, players, static_cast<int>(type)));
  }
  std::string JoinGame(const std::string& code) override {
    Note(fmt::format("JoinGame({})", code));
    return Read(&Fields::join_result);
  }
  void TellJoinRefused(const std::string& refusal) override {
    Note(fmt::format("TellJoinRefused({})", refusal));
  }
  void Leave() override { Note("Leave"); }
  void SetPartyType(PartyType type) override {
    Note(fmt::format("SetPartyType({})", static_cast<int>(type)));
  }
  bool TakeLostRoom() override { return Take(&Fields::lost_rooms); }
  bool TakeFailedRoom() override { return Take(&Fields::failed_rooms); }

  system::xam::vastrel::Teams MatchTeams() override { return Read(&Fields::teams); }
  void RefreshMatchTeams(std::optional<bool> in_lobby) override {
    Note(in_lobby ? fmt::format("RefreshMatchTeams({})", *in_lobby) : "RefreshMatchTeams()");
  }
  void MatchLobbyReady() override { Note("MatchLobbyReady"); }
  void MatchLost() override { Note("MatchLost"); }
  void EndMatch() override { Note("EndMatch"); }
  void LeaveMatch() override { Note("LeaveMatch"); }
  void HoldNextMatch() override { Note("HoldNextMatch"); }
  void StopMatchmaking() override { Note("StopMatchmaking"); }
  void TellMapNotShared() override { Note("TellMapNotShared"); }

  bool TakeMemberMatchInvite() override { return Take(&Fields::member_match_invites); }
  bool HasPendingMatchInvite() override { return Read(&Fields::pending_match_invite); }
  bool DeliverMatchInvite() override {
    Note("DeliverMatchInvite");
    return Take(&Fields::deliverable_match_invites);
  }
  void RetryMatchInvite() override { Note("RetryMatchInvite"); }

  bool TakeHostSilent() override { return Take(&Fields::host_silent); }
  bool TakeHostMovedOut() override { return Take(&Fields::host_moved_out); }
  void SetSystemVersionOverride(std::uint32_t version, int value) override {
    Note(fmt::format("SetSystemVersionOverride({:08X}, {})", version, value));
  }

 private:
  template <typename T>
  T Read(T Fields::*field) {
    std::lock_guard lock(mutex);
    return fields.*field;
  }
  bool Take(int Fields::*count) {
    std::lock_guard lock(mutex);
    if (fields.*count <= 0) return false;
    --(fields.*count);
    return true;
  }
  void Note(std::string call) {
    std::function<void(const std::string&)> observer;
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
      observer = on_call;
    }
    if (observer) observer(call);
  }

  system::xam::vastrel::Service* previous_ = nullptr;
};

}  // namespace rex::testing
