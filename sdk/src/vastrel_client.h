// The game program's client of the Vastrel service: signs in with this
// installation's device key (the identity file the launcher made; never
// written here), keeps the service's reachability, the player's identity,
// friends, invitations and notices (the status's announcements and warnings
// among them), and follows the events channel. The network work runs on the
// client's own threads, one lane of requests for each kind, so that a slow
// answer holds up only its own kind; every Service call answers at once from
// what they last learned.
//
// The rooms and matches half is `RoomService` (vastrel_rooms.h): its rooms
// post their requests through the client as their `RoomLink` and are handed
// the channel's room events first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "rex/system/xam/vastrel.h"
#include "vastrel_rooms.h"
#include "vastrel/event_stream.h"
#include "vastrel/vastrel.h"

namespace rex::system::xam::vastrel {

using Json = nlohmann::json;
using ServiceAnswer = tolva::vastrel::Outcome<nlohmann::ordered_json>;

struct ClientOptions {
  std::string address;                    // the service's base address, already checked
  std::filesystem::path identity_folder;  // where "identity.toml" is: the player's data folder
  std::string gamertag;                   // signed in with; "User" when blank
  // Every completion is called within this, a request or not.
  std::chrono::milliseconds request_limit{20'000};
  // Waits before the events channel is opened again: the first, doubled after each failure up to the longest.
  std::chrono::milliseconds first_wait{2'000};
  std::chrono::milliseconds longest_wait{60'000};
  // How often the status is asked for its announcements and warnings, and
  // how often a room member's round trip to the service is measured again.
  std::chrono::milliseconds status_every{60'000};
  std::chrono::milliseconds trip_every{5'000};
  // A room or search held while the service cannot be reached is given up
  // this long after it was last heard, as a room the service closed. Every
  // request has half of it to answer (15 s at most), and a quiet events
  // channel is checked with a status request after a quarter of it (15 s at
  // most): a frozen service is noticed within the hold.
  std::chrono::milliseconds room_hold{30'000};
};

// How long one request may take, and how long the events channel may stay
// quiet before a status request asks whether the service is still there.
std::chrono::milliseconds RequestDeadline(std::chrono::milliseconds room_hold);
std::chrono::milliseconds QuietCheck(std::chrono::milliseconds room_hold);

class Client final : private RoomLink, public RoomService {
 public:
  explicit Client(ClientOptions options);
  // Stops the threads; requests still waiting answer "network".
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The error key of a failed answer, as the dialogs' texts know them: the
  // service's own word, or "network", "timed_out", "server".
  static std::string ErrorKey(const tolva::vastrel::VastrelError& error);

  // Queues a notice for TakeNotices.
  void AddNotice(Notice notice);

  // ---- Service -------------------------------------------------------------

  Status GetStatus() override { return rooms().RoomStatus(); }
  Identity GetIdentity() override;
  bool Connected() override { return rooms().RoomStatus().state == State::kConnected; }
  bool ServiceReachable() override;
  bool LiveSignedIn() override;
  std::string SignInRefusal() override;
  void CheckService() override;

  void RefreshIdentity() override;
  std::vector<Friend> Friends() override;
  void RefreshFriends() override;
  void JoinFriend(std::uint32_t id, Done done) override;
  void InviteFriend(std::uint32_t id) override;
  void SendFriendRequest(const std::string& name_and_number, Done done) override;
  std::vector<Invitation> Invitations() override;
  void AcceptInvitation(const std::string& id, Done done) override;
  void DeclineInvitation(const std::string& id, Done done) override;
  std::vector<Notice> TakeNotices() override;
  std::string Availability() override;
  void SetAvailability(const std::string& value, Done done) override;
  void SetOverlayShown(bool shown) override;
  bool OverlayShown() override;
  // A member's round trip to the room's host: all room traffic goes through
  // the service, so it is the round trip to the service, measured now and then.
  Latency GetLatency() override;

 private:
  using Completion = std::function<void(const ServiceAnswer& answer)>;
  // POSTs `body` to `path` with the player's session, on the thread of its
  // lane: signs in first when there is no session, and once more when the
  // service turns it down (401). `done` runs exactly once, on a client thread,
  // within the request time limit: with the answer, else error "timed_out",
  // or "network" when the client stops first. The requests of one lane run
  // one at a time, in the order asked.
  void Request(std::string path, Json body, Completion done);

  // The rooms' and matches' requests; the account's (friends, invitations);
  // the status; the round trip's measure.
  enum Lane : int { kRoomLane, kAccountLane, kStatusLane, kTripLane, kLanes };
  void Queue(Lane lane, std::string path, Json body, Completion done);

  // RoomLink
  void Post(std::string_view path, nlohmann::json body, RoomLink::Answer done) override;
  void Tell(Notice notice) override { AddNotice(std::move(notice)); }
  bool SignedIn() override { return LiveSignedIn(); }

  struct Pending;
  struct Job {
    std::string path;
    Json body;
    std::shared_ptr<Pending> pending;
  };

  void RunRequests(Lane lane);
  void RunEvents();
  void RunDeadlines();
  ServiceAnswer Send(const std::string& path, const Json& body);
  // Signs in unless another lane did since `stale` was the session (lanes that
  // meet a refused session at once sign in once); the records say how it went.
  tolva::vastrel::Outcome<void> SignInOver(const tolva::vastrel::Identity& identity,
                                           const std::optional<std::string>& stale);
  tolva::vastrel::Outcome<void> SignIn(const tolva::vastrel::Identity& identity);
  void Event(const tolva::vastrel::ServiceEvent& event);
  // The friends answer of a request asked for after `asked_at` invitation events.
  void KeepLists(const nlohmann::ordered_json& answer, std::uint64_t asked_at);
  // Asks for a room code (`path` with the id) and joins it.
  void JoinBy(const std::string& path, Json id, Done done);
  void CheckStatus();
  // The announcements and warnings of a status answer not yet told.
  void TellStatus(const nlohmann::ordered_json& status);
  // The service could not be reached (mutex held): the room's hold, counted
  // from when it was last heard, begins.
  void MarkAway();
  // Heard from the service now (mutex held).
  void Heard();
  // Reachable, and its last status check passed (mutex held).
  bool Reachable() const { return reachable_ && !status_failed_; }
  // Every text of `value` (a service answer or event's data) as a dialog may
  // draw it; the ids stay as the service wrote them, to be sent back.
  void MakeShown(nlohmann::ordered_json& value);
  // Waits out `wait`, or less when the client stops or CheckService asks.
  void Rest(std::chrono::milliseconds wait);

  const ClientOptions options_;
  const std::chrono::milliseconds request_deadline_;
  const std::chrono::milliseconds quiet_check_;
  const std::string gamertag_;  // signed in with
  tolva::vastrel::Vastrel vastrel_;

  // The records, under `mutex_`.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool check_asked_ = false;
  bool reachable_ = false;
  bool signed_in_ = false;
  // Since when the service has been out of reach, and whether the room went for it.
  std::optional<std::chrono::steady_clock::time_point> away_since_;
  bool away_gave_up_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_heard_;
  // The last status check failed (no answer, a refusal, or an answer that is
  // no status: a proxy's page, bytes): the service counts as out of reach
  // until one passes.
  bool status_failed_ = false;
  std::set<std::size_t> escaped_;  // hashes of the texts whose control characters were logged
  std::string refusal_;
  Identity identity_;
  std::vector<Friend> friends_;
  std::vector<Invitation> invitations_;
  std::map<std::string, Json> invitation_ids_;  // the service's own id of each invitation
  std::uint64_t event_count_ = 0;                  // invitations that came on the channel
  std::vector<std::pair<std::uint64_t, Invitation>> arrived_;  // and which, not yet in a friends answer
  std::deque<Notice> notices_;
  std::string availability_ = "online";
  bool overlay_shown_ = false;
  bool friends_asked_ = false;  // a friends request is queued and not yet answered
  bool status_asked_ = false;   // and a status request
  std::set<std::string> told_;  // the status's announcements and warnings already noticed
  bool trip_asked_ = false;
  std::chrono::steady_clock::time_point trip_at_{};  // when the last round trip was measured
  std::optional<int> trip_ms_;

  std::mutex sign_in_mutex_;  // one sign-in at a time
  std::deque<Job> jobs_[kLanes];
  std::vector<std::shared_ptr<Pending>> deadlines_;

  std::vector<std::thread> requests_;
  std::thread events_;
  std::thread deadline_watch_;
};

}  // namespace rex::system::xam::vastrel
