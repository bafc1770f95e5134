// The client's rooms and matches against answers and events the test gives,
// in the shapes the service's description has.
#include "vastrel_rooms.h"

#include <gtest/gtest.h>

#include <deque>
#include <thread>

#include "search_thread.h"
#include "testing/deadline.h"
#include "vastrel_rooms/rooms.h"

namespace vastrel = rex::system::xam::vastrel;
namespace r = tolva::rooms;
using nlohmann::json;

namespace {

// Holds every request until the test answers it.
class Link final : public vastrel::RoomLink {
 public:
  // One posted request together with its callback, so a test can answer it later, out of order, or
  // not at all.
  struct Sent {
    std::string path;
    json body;
    Answer done;
  };
  // Doesn't call done here: a request stays open until the test runs its callback. The lock is
  // needed because a search posts from its own thread while the test reads the queue.
  void Post(std::string_view path, json body, Answer done) override {
    std::lock_guard lock(mutex);
    sent.push_back({std::string(path), std::move(body), std::move(done)});
    posted.notify_all();
  }
  void Tell(vastrel::Notice notice) override {
    std::lock_guard lock(mutex);
    notices.push_back(std::move(notice));
  }
  bool SignedIn() override { return signed_in; }

  // The oldest request not yet answered (waits for it a while).
  Sent Next() {
    std::unique_lock lock(mutex);
    // The wait gives the mutex up while it sleeps, so Post can get in, and the predicate also
    // covers a request that was queued before the wait began.
    posted.wait_for(lock, tolva::testing::Scaled(std::chrono::seconds(10)), [&] { return !sent.empty(); });
    // When the wait runs out, the test gets the path "(nothing)" and a callback that does nothing.
    // It then fails on its path check instead of reading the front of an empty queue or calling an
    // empty function.
    if (sent.empty()) return {"(nothing)", {}, [](const std::optional<json>&, const std::string&) {}};
    // The entry is moved out and the lock dropped on return, so the test runs done without holding
    // the mutex. A callback that posts again would otherwise lock a mutex its own thread already
    // holds.
    Sent s = std::move(sent.front());
    sent.pop_front();
    return s;
  }
  // Counts requests that Next() has not taken yet. One that was taken but never answered is not in
  // the count.
  std::size_t Waiting() {
    std::lock_guard lock(mutex);
    return sent.size();
  }

  // Guards sent and notices. signed_in is read without it; the one test that changes it runs no
  // search thread.
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<Sent> sent;
  std::vector<vastrel::Notice> notices;
  bool signed_in = true;
};

// Builds the service's room answer through the client's own to_json, so its shape follows r::Room.
// The first member becomes the host's name, and the client's own address ends in 1 as host and in
// 2 otherwise.
json RoomJson(const std::string& code, bool host, std::vector<std::string> members, bool in_match = false) {
  r::Room room;
  room.code = code;
  room.host = host;
  // In a match a plain member counts as leader too: host false with in_match true gives leader
  // true.
  room.leader = host || in_match;
  room.in_match = in_match;
  room.members = std::move(members);
  // Reads room.members and not the parameter, which the line above has moved from.
  room.host_name = room.members.empty() ? "" : room.members.front();
  room.virtual_ip = host ? 0x0A000001 : 0x0A000002;
  room.host_ip = 0x0A000001;
  return r::to_json(room);
}

TEST(VastrelClientRooms, HostsARoomAndFollowsItsMembersUntilItIsLost) {
  Link link;
  vastrel::Rooms rooms(link);
  rooms.HostGame(0x5A10C0DE, 10, vastrel::PartyType::kInviteOnly);
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kWorking);
  // The status already says host while the request is still open.
  EXPECT_TRUE(rooms.RoomStatus().host);
  auto host = link.Next();
  EXPECT_EQ(host.path, r::kHostPath);
  // The title id travels as upper-case hex text, not as a number. The parentheses around json{...}
  // keep the commas inside its braces from splitting the macro's arguments.
  EXPECT_EQ(host.body, (json{{"title_id", "5A10C0DE"}, {"players", 10}, {"party", "invite_only"}}));
  host.done(RoomJson("ABCD2345", true, {"Ash#1007"}), "");

  auto status = rooms.RoomStatus();
  EXPECT_EQ(status.state, vastrel::State::kConnected);
  EXPECT_EQ(status.code, "ABCD2345");
  EXPECT_TRUE(status.host);
  EXPECT_EQ(status.virtual_ip, 0x0A000001u);
  EXPECT_TRUE(rooms.InRoom());
  EXPECT_FALSE(rooms.HasOtherMembers());

  // Events of another room change nothing; this room's do.
  EXPECT_TRUE(rooms.OnEvent(r::kMemberJoined, {{"code", "ZZZZ0000"}, {"name", "X#1"}, {"members", {"X#1", "Y#2"}}}));
  // The event for ZZZZ0000 listed two members, so this would be true if the code were not compared
  // first.
  EXPECT_FALSE(rooms.HasOtherMembers());
  EXPECT_TRUE(rooms.OnEvent(r::kMemberJoined, {{"code", "ABCD2345"}, {"name", "Bree#1014"}, {"members", {"Ash#1007", "Bree#1014"}}}));
  EXPECT_TRUE(rooms.HasOtherMembers());
  // One notice after two join events: the other room's event raised none.
  ASSERT_EQ(link.notices.size(), 1u);
  EXPECT_EQ(link.notices[0].kind, vastrel::NoticeKind::kFriendJoined);
  EXPECT_EQ(link.notices[0].from_name, "Bree#1014");
  // The return value tells whether the event is one for the rooms, not whether it changed
  // something: the ZZZZ0000 event gave true, this unrelated name gives false.
  EXPECT_FALSE(rooms.OnEvent("friends.presence", json::object()));

  rooms.SetPartyType(vastrel::PartyType::kJoinable);
  auto party = link.Next();
  EXPECT_EQ(party.path, r::kPartyPath);
  EXPECT_EQ(party.body["party"], "joinable");
  // The new type shows in the status before the service has answered.
  EXPECT_EQ(rooms.RoomStatus().party_type, vastrel::PartyType::kJoinable);
  party.done(std::nullopt, "not_host");  // the service's refusal leaves the room as it was

  EXPECT_FALSE(rooms.TakeLostRoom());
  EXPECT_TRUE(rooms.OnEvent(r::kRoomLost, {{"code", "ABCD2345"}, {"reason", "host_left"}}));
  EXPECT_TRUE(rooms.TakeLostRoom());
  // Taking the loss clears it, so the game hears of it once.
  EXPECT_FALSE(rooms.TakeLostRoom());
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kOffline);
  // The status carries the client's own key, not the event's reason "host_left".
  EXPECT_EQ(rooms.RoomStatus().error, "room_closed");
  EXPECT_FALSE(rooms.TakeFailedRoom());
}

// A room that cannot be opened fails the game's party; a refused join only says why.
TEST(VastrelClientRooms, TellsARefusedOrBadAnswerAsAFailure) {
  // With no answer, the error passes through unchanged as the key. An answer of the wrong shape (a
  // number as code, a bare string, an array) becomes "server". failed_room is true just for the
  // hosting cases.
  struct Case {
    bool join;
    std::optional<json> answer;
    std::string error;
    std::string key;
    bool failed_room;
  } cases[] = {
      {false, std::nullopt, "maintenance", "maintenance", true},
      {false, json{{"code", 7}}, "", "server", true},
      {false, json("ABCD2345"), "", "server", true},
      {true, std::nullopt, "room_not_found", "room_not_found", false},
      {true, std::nullopt, "network", "network", false},
      {true, json::array(), "", "server", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + (c.join ? " join" : " host"));
    // A new link and new rooms for each case, so that a failure left by one cannot show up in the
    // next.
    Link link;
    vastrel::Rooms rooms(link);
    if (c.join) {
      // Lower case and the dash are accepted in a typed code.
      ASSERT_EQ(rooms.JoinGame("abcd-2345"), "");
    } else {
      rooms.HostGame(1, 10, vastrel::PartyType::kJoinable);
    }
    auto sent = link.Next();
    EXPECT_EQ(sent.path, c.join ? r::kJoinPath : r::kHostPath);
    sent.done(c.answer, c.error);
    EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kFailed);
    EXPECT_EQ(rooms.RoomStatus().error, c.key);
    EXPECT_EQ(rooms.TakeFailedRoom(), c.failed_room);
    EXPECT_FALSE(rooms.TakeFailedRoom());
  }
}

TEST(VastrelClientRooms, RefusesAJoinItCannotSendAndForgetsAnswersOfARoomItLeft) {
  Link link;
  vastrel::Rooms rooms(link);
  // Seven characters without the dash, where the accepted codes have eight. The next code has
  // eight and differs from the accepted ABCD-2345 only in its last character.
  EXPECT_EQ(rooms.JoinGame("ABCD-234"), "room_not_found");
  EXPECT_EQ(rooms.JoinGame("ABCD-234U"), "room_not_found");
  link.signed_in = false;
  EXPECT_EQ(rooms.JoinGame("ABCD-2345"), "network");
  link.signed_in = true;
  // All three refusals were made locally; nothing was posted.
  EXPECT_EQ(link.Waiting(), 0u);

  ASSERT_EQ(rooms.JoinGame("ABCD-2345"), "");
  auto join = link.Next();
  rooms.Leave();  // before the answer
  auto leave = link.Next();
  EXPECT_EQ(leave.path, r::kLeavePath);
  // The join succeeds after the player has left. Its callback must see that it is out of date, or
  // the client would show a room it has already given up.
  join.done(RoomJson("ABCD2345", false, {"Ash#1007", "Bree#1014"}), "");
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kOffline);

  ASSERT_EQ(rooms.JoinGame("ABCD2345"), "");
  link.Next().done(RoomJson("ABCD2345", false, {"Ash#1007", "Bree#1014"}), "");
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kConnected);
  EXPECT_FALSE(rooms.RoomStatus().host);
  // Joining the room one is already in is refused without a request: the next one taken from the
  // link is the look from Refresh().
  EXPECT_EQ(rooms.JoinGame("ABCD2345"), "already_in_party");

  // The service no longer has the room: lost, as its event would have said.
  rooms.Refresh();
  auto look = link.Next();
  EXPECT_EQ(look.path, r::kRoomPath);
  // An answer whose room is null says the room is gone. That differs from std::nullopt, which
  // means no answer came and so proves nothing about the room.
  look.done(json{{"room", nullptr}}, "");
  EXPECT_TRUE(rooms.TakeLostRoom());
  // A look that does not get through says nothing.
  ASSERT_EQ(rooms.JoinGame("ABCD2345"), "");
  link.Next().done(RoomJson("ABCD2345", false, {"Ash#1007", "Bree#1014"}), "");
  rooms.Refresh();
  link.Next().done(std::nullopt, "network");
  EXPECT_TRUE(rooms.InRoom());
}

TEST(VastrelClientRooms, SearchesUntilTheServiceDecidesAndThenIsInTheMatch) {
  Link link;
  vastrel::Rooms rooms(link);
  // Set before the search starts, and short so that the next look comes within milliseconds.
  rooms.search_poll = std::chrono::milliseconds(5);
  rooms.SetSearchModes({"playlist:11", "playlist:15"});
  vastrel::SearchThread search(rooms);
  auto start = link.Next();
  EXPECT_EQ(start.path, r::kSearchPath);
  EXPECT_EQ(start.body, (json{{"game", "versus"}, {"modes", {"playlist:11", "playlist:15"}}}));
  start.done(json{{"phase", "searching"}, {"players", {"Ash#1007"}}}, "");
  // It looks again while nothing is heard, one look at a time.
  auto look = link.Next();
  EXPECT_EQ(look.path, r::kSearchStatePath);
  EXPECT_EQ(rooms.GetSearchStatus().phase, vastrel::SearchPhase::kSearching);
  EXPECT_EQ(rooms.GetSearchStatus().players, std::vector<std::string>{"Ash#1007"});
  const vastrel::Teams teams = {{"Ash#1007", "Cole#1021"}, {"Bree#1014"}};
  r::Search found{.phase = "host", .players = {"Ash#1007", "Bree#1014", "Cole#1021"}, .party = {"Ash#1007"},
                  .mode = "playlist:15", .error = "", .teams = teams, .code = "MTCH0001"};
  EXPECT_TRUE(rooms.OnEvent(r::kMatchFound, r::to_json(found)));
  // The search found and the match's room read together, before the search's own thread goes on.
  EXPECT_EQ(rooms.GetSearchStatus().phase, vastrel::SearchPhase::kHost);
  EXPECT_TRUE(rooms.RoomStatus().in_match);
  EXPECT_EQ(rooms.RoomStatus().code, "MTCH0001");
  ASSERT_TRUE(search.Ended());
  // Reached only once the search has ended, because the assert above leaves the test otherwise.
  auto result = search.get();
  EXPECT_EQ(result.phase, vastrel::SearchPhase::kHost);
  EXPECT_EQ(result.mode, "playlist:15");
  EXPECT_EQ(rooms.MatchTeams(), teams);
  auto status = rooms.RoomStatus();
  EXPECT_TRUE(status.in_match);
  EXPECT_TRUE(status.host);
  EXPECT_EQ(status.code, "MTCH0001");
  // Taking this answer at its word would turn the found match back into a running search.
  look.done(json{{"phase", "searching"}}, "");  // late: the search has ended
  EXPECT_EQ(rooms.GetSearchStatus().phase, vastrel::SearchPhase::kHost);

  // The teams as the service has them now, one request at a time.
  rooms.RefreshMatchTeams(true);
  // Asked again while the first request is open, this posts nothing more; the empty queue at the
  // end of the test shows it.
  rooms.RefreshMatchTeams(true);
  Link::Sent asked;
  // Looks at the search or the room may still be queued from before, so they are skipped until
  // another path comes. A timeout ends the loop as well, with "(nothing)", and the path check then
  // fails.
  do asked = link.Next();
  while (asked.path == r::kRoomPath || asked.path == r::kSearchStatePath);
  EXPECT_EQ(asked.path, r::kTeamsPath);
  EXPECT_EQ(asked.body, (json{{"in_lobby", true}}));
  asked.done(json{{"teams", {{"Bree#1014"}, {"Ash#1007", "Cole#1021"}}}}, "");
  EXPECT_EQ(rooms.MatchTeams(), (vastrel::Teams{{"Bree#1014"}, {"Ash#1007", "Cole#1021"}}));
  EXPECT_EQ(link.Waiting(), 0u);
}

TEST(VastrelClientRooms, ReturnsSoonAfterTheSearchIsStoppedOrCannotBeFollowed) {
  Link link;
  vastrel::Rooms rooms(link);
  rooms.search_poll = std::chrono::milliseconds(1);
  rooms.search_misses = 3;
  {
    // The inner scope destroys this search before the queue is emptied for the next one.
    vastrel::SearchThread search(rooms);
    link.Next();  // never answered
    rooms.StopMatchmaking();
    ASSERT_TRUE(search.Ended());
    EXPECT_EQ(search.get().phase, vastrel::SearchPhase::kStopped);
  }
  {
    std::lock_guard lock(link.mutex);
    // Drops what the stopped search left behind, so the next request taken belongs to the new
    // search. The lock is held because the queue is shared with Post.
    link.sent.clear();
  }
  vastrel::SearchThread search(rooms);
  link.Next().done(std::nullopt, "network");
  // Together with the start, four requests fail with "network"; the three here match
  // search_misses.
  for (int i = 0; i < 3; ++i) link.Next().done(std::nullopt, "network");
  ASSERT_TRUE(search.Ended());
  auto failed = search.get();
  EXPECT_EQ(failed.phase, vastrel::SearchPhase::kFailed);
  EXPECT_EQ(failed.error, "network");

  // The service's refusal ends a search at once.
  {
    std::lock_guard lock(link.mutex);
    link.sent.clear();
  }
  vastrel::SearchThread refused(rooms);
  auto start = link.Next();
  ASSERT_EQ(start.path, r::kSearchPath);
  // Unlike "network", this error ends the search on its first request, with no count of misses.
  start.done(std::nullopt, "party_too_big");
  ASSERT_TRUE(refused.Ended());
  EXPECT_EQ(refused.get().error, "party_too_big");
}

// The client gives the search up (the service away too long, the session
// over): the search ends failed at once, and its menu with it.
TEST(VastrelClientRooms, ASearchGivenUpEndsFailed) {
  Link link;
  vastrel::Rooms rooms(link);
  rooms.search_poll = std::chrono::milliseconds(1);
  vastrel::SearchThread search(rooms);
  auto start = link.Next();  // never answered
  ASSERT_EQ(start.path, r::kSearchPath);
  rooms.Forget("Vastrel could not be reached for 30 seconds");
  ASSERT_TRUE(search.Ended());
  const auto failed = search.get();
  EXPECT_EQ(failed.phase, vastrel::SearchPhase::kFailed);
  // The text handed to Forget is not the error; the result carries the short key "network".
  EXPECT_EQ(failed.error, "network");
  EXPECT_EQ(rooms.GetSearchStatus().phase, vastrel::SearchPhase::kFailed);
  // An answer that comes after changes nothing.
  start.done(json{{"phase", "searching"}}, "");
  EXPECT_EQ(rooms.GetSearchStatus().phase, vastrel::SearchPhase::kFailed);
}

TEST(VastrelClientRooms, HandsTheMatchsInvitesAndHostChangesOverOnce) {
  Link link;
  vastrel::Rooms rooms(link);
  ASSERT_EQ(rooms.JoinGame("MTCH0001"), "");
  // The last argument puts the client in a match as a member, not as host, which the host change
  // below then turns round.
  link.Next().done(RoomJson("MTCH0001", false, {"Ash#1007", "Bree#1014"}, true), "");
  EXPECT_TRUE(rooms.OnEvent(r::kMatchInvite, {{"code", "MTCH0001"}, {"host", "Ash#1007"}}));
  EXPECT_TRUE(rooms.HasPendingMatchInvite());
  EXPECT_TRUE(rooms.TakeMemberMatchInvite());
  EXPECT_FALSE(rooms.TakeMemberMatchInvite());
  // Still true after TakeMemberMatchInvite() used up its own flag: the two are handed over
  // separately, each once.
  EXPECT_TRUE(rooms.DeliverMatchInvite());
  EXPECT_FALSE(rooms.DeliverMatchInvite());
  rooms.RetryMatchInvite();
  EXPECT_EQ(link.Next().path, r::kInvitePath);

  EXPECT_TRUE(rooms.OnEvent(r::kHostChanged, {{"code", "MTCH0001"}, {"host", "Bree#1014"}, {"reason", "left"}}));
  EXPECT_TRUE(rooms.TakeHostMovedOut());
  EXPECT_FALSE(rooms.TakeHostMovedOut());
  // The reason "left" counts as the host moving out, not as the host falling silent.
  EXPECT_FALSE(rooms.TakeHostSilent());
  // The host change leads to a look at the room without a Refresh() from the test. The answer to
  // it carries host true.
  auto look = link.Next();
  EXPECT_EQ(look.path, r::kRoomPath);
  look.done(json{{"room", RoomJson("MTCH0001", true, {"Bree#1014"}, true)}}, "");
  EXPECT_TRUE(rooms.RoomStatus().host);

  rooms.MatchLobbyReady();
  auto ready = link.Next();
  EXPECT_EQ(ready.path, r::kLobbyPath);
  EXPECT_EQ(ready.body, (json{{"state", "ready"}}));
  // The match ends: the overlay says so and the room is lost.
  EXPECT_TRUE(rooms.OnEvent(r::kMatchEnded, {{"code", "MTCH0001"}, {"reason", "ended"}}));
  EXPECT_TRUE(rooms.TakeLostRoom());
  // Calling back() on an empty vector is undefined, so the test stops here if no notice came.
  ASSERT_FALSE(link.notices.empty());
  EXPECT_EQ(link.notices.back().kind, vastrel::NoticeKind::kHostLeft);
  // Out of a room the lobby words are not sent.
  rooms.MatchLost();
  EXPECT_EQ(link.Waiting(), 0u);
}

// A refused join leaves the player in their room: the failure shows for a
// while, then the status is that room's again.
TEST(VastrelClientRooms, IsBackInItsRoomAfterARefusedJoin) {
  Link link;
  vastrel::Rooms rooms(link);
  // With no hold the failure is over at once, and the next status read is the old room's again.
  rooms.failed_join_hold = std::chrono::milliseconds(0);
  rooms.HostGame(1, 10, vastrel::PartyType::kJoinable);
  link.Next().done(RoomJson("HJME2345", true, {"Ash#1007", "Cole#1021"}), "");
  // A different code may be tried from inside a room; only the client's own room's code gives
  // "already_in_party".
  ASSERT_EQ(rooms.JoinGame("ABCD2345"), "");
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kWorking);
  link.Next().done(std::nullopt, "room_not_found");
  auto back = rooms.RoomStatus();
  EXPECT_EQ(back.state, vastrel::State::kConnected);
  EXPECT_EQ(back.code, "HJME2345");
  EXPECT_TRUE(back.host);
  EXPECT_TRUE(rooms.HasOtherMembers());
  EXPECT_FALSE(rooms.TakeFailedRoom());

  // Held: the failure first, for the dialogs.
  rooms.failed_join_hold = std::chrono::hours(1);
  ASSERT_EQ(rooms.JoinGame("ABCD2345"), "");
  link.Next().done(std::nullopt, "room_full");
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kFailed);
  EXPECT_EQ(rooms.RoomStatus().error, "room_full");
  // Leaving then leaves the room the service still holds.
  rooms.Leave();
  EXPECT_EQ(link.Next().path, r::kLeavePath);
  EXPECT_EQ(rooms.RoomStatus().state, vastrel::State::kOffline);
}

// A client made on RoomService answers the game's room calls from its rooms.
TEST(VastrelClientRooms, AServiceOnRoomServiceAnswersTheGamesRoomCalls) {
  // Only the status comes from the rooms; the other overrides give fixed answers, so the calls
  // below depend on nothing but RoomService and the link.
  struct Client final : vastrel::RoomService {
    explicit Client(Link& link) : RoomService(link) {}
    vastrel::Status GetStatus() override { return rooms().RoomStatus(); }
    vastrel::Identity GetIdentity() override { return {}; }
    bool Connected() override { return true; }
    bool ServiceReachable() override { return true; }
    bool LiveSignedIn() override { return true; }
    std::string SignInRefusal() override { return {}; }
    void CheckService() override {}
  };
  // Declared before the client, so it is destroyed after it; the client keeps using the link.
  Link link;
  Client client(link);
  vastrel::Service* before = vastrel::InstallService(&client);
  EXPECT_EQ(vastrel::JoinGame("abcd-2345"), "");
  auto join = link.Next();
  EXPECT_EQ(join.path, r::kJoinPath);
  join.done(RoomJson("ABCD2345", false, {"Ash#1007", "Bree#1014"}), "");
  EXPECT_TRUE(vastrel::InRoom());
  EXPECT_TRUE(vastrel::HasOtherMembers());
  EXPECT_EQ(vastrel::GetStatus().code, "ABCD2345");
  EXPECT_TRUE(client.rooms().OnEvent(r::kRoomLost, {{"code", "ABCD2345"}, {"reason", "host_left"}}));
  EXPECT_TRUE(vastrel::TakeLostRoom());
  // Puts the earlier service back before client, a local, is destroyed; later calls would
  // otherwise go to a dead object.
  vastrel::InstallService(before);
}

}  // namespace
