/*
 * Stands in for the online service by answering queries from a struct of plain values and logging
 * action calls as text. Queries copy a field under the mutex, while actions append a line to the
 * log and hand it to an observer once the mutex is free. Requests that carry a completion then go
 * through one helper, which holds it, runs it on the spot or runs it on a new thread. A search can
 * be made to block until another thread ends it. Apart from the overlay flag, the search phase and
 * the values that are taken, calls leave the scripted values as the test set them, so hosting a
 * game does not put the fake in a room.
 */
#pragma once
// For tests: a Vastrel service whose answers the test sets and whose calls it
// records with their arguments. Installed while it lives.
//
// Set the fields before the code under test runs; from another thread, hold
// `mutex` while changing them. Each Take... call answers true while its count
// is above zero and takes one off.
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "rex/system/xam/vastrel.h"

namespace rex::testing {

class FakeVastrel : public system::xam::vastrel::Service {
 public:
  using PartyType = system::xam::vastrel::PartyType;

  // Keeps the service that was installed before, which may be null, for the destructor to put
  // back. Fakes that overlap must therefore be destroyed in reverse order of construction, or the
  // wrong service ends up installed.
  FakeVastrel() { previous_ = system::xam::vastrel::InstallService(this); }
  ~FakeVastrel() override { system::xam::vastrel::InstallService(previous_); }
  // A copy would not be the installed object, yet its destructor would still reinstall the
  // previous service.
  FakeVastrel(const FakeVastrel&) = delete;
  FakeVastrel& operator=(const FakeVastrel&) = delete;

  // Back to an offline service with no calls recorded (the observer stays).
  void Reset() {
    std::lock_guard lock(mutex);
    // Assigning a fresh struct restores every default at once, so a field added to Fields needs no
    // line here.
    fields = Fields{};
    calls.clear();
    // Held completions are dropped without being called.
    pending_.clear();
  }

  // Kept as one struct so that Read and Take can reach a value through a member pointer.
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
    bool other_members = false;
    std::vector<system::xam::vastrel::Friend> friends;
    std::vector<system::xam::vastrel::Invitation> invitations;
    std::vector<system::xam::vastrel::Notice> notices;  // handed over by TakeNotices
    std::string availability = "online";
    bool overlay_shown = false;
    // Empty by default, which completions read as success.
    std::string request_result;  // what every completion is called with
    // Wins over complete_on_worker: a held completion later runs on the thread that calls
    // CompletePending.
    bool defer_completions = false;  // held until CompletePending
    bool complete_on_worker = false;  // completions run on a thread of their own, as the real client's may
    // Matchmake blocks until EndMatchmake or StopMatchmaking, then answers search_status.
    bool hold_matchmake = false;
    // With the default values an unheld Matchmake returns at once with phase kIdle.
    system::xam::vastrel::SearchStatus search_status;  // GetSearchStatus and Matchmake
    system::xam::vastrel::PartySearch party_search;
  };

  std::mutex mutex;
  Fields fields;
  // Calls as "Name" or "Name(arguments)", in order.
  std::vector<std::string> calls;
  // Also told of every recorded call (a test's own ordered record, say).
  std::function<void(const std::string&)> on_call;

  // Returns a copy, so a test can compare it while other threads go on recording.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }

  // Runs the held completions, oldest first, with `result` (on this thread).
  void CompletePending(const std::string& result) {
    std::vector<system::xam::vastrel::Done> pending;
    {
      std::lock_guard lock(mutex);
      // Swapping the list out lets completions run without the mutex, so they may call back into
      // the fake. A request one of them makes while completions are deferred waits for the next
      // CompletePending.
      pending.swap(pending_);
    }
    for (auto& done : pending) done(result);
  }
  // Ends a held Matchmake: the search status becomes `outcome`.
  void EndMatchmake(system::xam::vastrel::SearchStatus outcome) {
    {
      std::lock_guard lock(mutex);
      fields.search_status = std::move(outcome);
      // Set under the same lock as the outcome, so a search that wakes up sees both.
      matchmake_ended_ = true;
    }
    matchmake_cv_.notify_all();
  }
  std::size_t PendingCount() {
    std::lock_guard lock(mutex);
    return pending_.size();
  }

  void RefreshIdentity() override { Note("RefreshIdentity"); }
  bool HasOtherMembers() override { return Read(&Fields::other_members); }
  std::vector<system::xam::vastrel::Friend> Friends() override { return Read(&Fields::friends); }
  void RefreshFriends() override { Note("RefreshFriends"); }
  void JoinFriend(std::uint32_t id, system::xam::vastrel::Done done) override {
    Note(fmt::format("JoinFriend({})", id));
    Finish(std::move(done));
  }
  void InviteFriend(std::uint32_t id) override { Note(fmt::format("InviteFriend({})", id)); }
  void SendFriendRequest(const std::string& name_and_number, system::xam::vastrel::Done done) override {
    Note(fmt::format("SendFriendRequest({})", name_and_number));
    Finish(std::move(done));
  }
  std::vector<system::xam::vastrel::Invitation> Invitations() override { return Read(&Fields::invitations); }
  void AcceptInvitation(const std::string& id, system::xam::vastrel::Done done) override {
    Note(fmt::format("AcceptInvitation({})", id));
    Finish(std::move(done));
  }
  void DeclineInvitation(const std::string& id, system::xam::vastrel::Done done) override {
    Note(fmt::format("DeclineInvitation({})", id));
    Finish(std::move(done));
  }
  std::vector<system::xam::vastrel::Notice> TakeNotices() override {
    std::lock_guard lock(mutex);
    // Empties the list in the same step, so a second call returns nothing until the test adds
    // more.
    return std::exchange(fields.notices, {});
  }
  std::string Availability() override { return Read(&Fields::availability); }
  void SetAvailability(const std::string& value, system::xam::vastrel::Done done) override {
    Note(fmt::format("SetAvailability({})", value));
    Finish(std::move(done));
  }
  void SetOverlayShown(bool shown) override {
    Note(fmt::format("SetOverlayShown({})", shown));
    // Locked only after Note has returned, since Note takes the same non-recursive mutex.
    std::lock_guard lock(mutex);
    fields.overlay_shown = shown;
  }
  bool OverlayShown() override { return Read(&Fields::overlay_shown); }
  void SetSearchModes(std::vector<std::string> modes) override {
    std::string list;
    // Joins with commas: modes "a" and "b" are recorded as "SetSearchModes(a,b)", an empty list as
    // "SetSearchModes()".
    for (const auto& mode : modes) list += (list.empty() ? "" : ",") + mode;
    Note(fmt::format("SetSearchModes({})", list));
  }
  void ResetSearchStatus() override { Note("ResetSearchStatus"); }
  system::xam::vastrel::SearchStatus Matchmake(const std::string& game) override {
    // Recorded before the wait, so an observer or a polling test can tell that the search has
    // begun and then end it.
    Note(fmt::format("Matchmake({})", game));
    std::unique_lock lock(mutex);
    if (fields.hold_matchmake) {
      // An end that came before the search got here counts for it.
      matchmake_cv_.wait(lock, [&] { return matchmake_ended_; });
      // Uses up the end, so the next held search waits for one of its own.
      matchmake_ended_ = false;
    }
    return fields.search_status;
  }
  system::xam::vastrel::SearchStatus GetSearchStatus() override { return Read(&Fields::search_status); }
  system::xam::vastrel::PartySearch FollowPartySearch() override { return Read(&Fields::party_search); }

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
    // The id is padded to eight hex digits and the party type is its number: id 0x1234, four
    // players and kJoinable give "HostGame(00001234, 4, 0)".
    Note(fmt::format("HostGame({:08X}, {}, {})", title_id, players, static_cast<int>(type)));
  }
  std::string JoinGame(const std::string& code) override {
    Note(fmt::format("JoinGame({})", code));
    // Read after the call is recorded, so an observer can still choose the answer.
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
    // Without a value the record is "RefreshMatchTeams()", distinct from
    // "RefreshMatchTeams(false)".
    Note(in_lobby ? fmt::format("RefreshMatchTeams({})", *in_lobby) : "RefreshMatchTeams()");
  }
  void MatchLobbyReady() override { Note("MatchLobbyReady"); }
  void MatchLost() override { Note("MatchLost"); }
  void EndMatch() override { Note("EndMatch"); }
  void LeaveMatch() override { Note("LeaveMatch"); }
  void HoldNextMatch() override { Note("HoldNextMatch"); }
  void StopMatchmaking() override {
    Note("StopMatchmaking");
    {
      std::lock_guard lock(mutex);
      // Changes only the phase; players, mode and error stay as scripted, whereas EndMatchmake
      // replaces the whole status.
      fields.search_status.phase = system::xam::vastrel::SearchPhase::kStopped;
      matchmake_ended_ = true;
    }
    matchmake_cv_.notify_all();
  }
  void TellMapNotShared() override { Note("TellMapNotShared"); }

  bool TakeMemberMatchInvite() override { return Take(&Fields::member_match_invites); }
  bool HasPendingMatchInvite() override { return Read(&Fields::pending_match_invite); }
  bool DeliverMatchInvite() override {
    // Recorded even when nothing is deliverable. The pending_match_invite flag stays as it was.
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
    // The copy is made before the lock is released, so callers never hold a reference into fields.
    return fields.*field;
  }
  bool Take(int Fields::*count) {
    std::lock_guard lock(mutex);
    // Stops at zero: a count of 1 answers true and becomes 0, and the next call answers false and
    // leaves it there.
    if (fields.*count <= 0) return false;
    --(fields.*count);
    return true;
  }
  void Note(std::string call) {
    std::function<void(const std::string&)> observer;
    {
      std::lock_guard lock(mutex);
      calls.push_back(call);
      // The observer is copied under the lock but called after it, so it may use Calls() or lock
      // the mutex to change fields without deadlock.
      observer = on_call;
    }
    if (observer) observer(call);
  }

  // Callers record the request first, so the log already has it when the completion runs. The
  // result is fixed here, at the time of the request, except for a held completion, which gets the
  // one passed to CompletePending.
  void Finish(system::xam::vastrel::Done done) {
    std::string result;
    bool worker = false;
    {
      std::lock_guard lock(mutex);
      if (fields.defer_completions) {
        // An empty completion is not held, so PendingCount does not include it.
        if (done) pending_.push_back(std::move(done));
        return;
      }
      result = fields.request_result;
      worker = fields.complete_on_worker;
    }
    if (!done) return;
    if (worker) {
      // The thread owns its copies of the completion and result and does not touch the fake, which
      // may be gone by then. Nothing joins it, so a test has to wait for the completion itself.
      std::thread([done = std::move(done), result] { done(result); }).detach();
    } else {
      done(result);
    }
  }

  std::vector<system::xam::vastrel::Done> pending_;
  std::condition_variable matchmake_cv_;
  // Guarded by mutex. It is the condition Matchmake waits on, so a wake-up without an end does not
  // finish the search.
  bool matchmake_ended_ = false;
  system::xam::vastrel::Service* previous_ = nullptr;
};

}  // namespace rex::testing
