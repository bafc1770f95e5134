// The stand-in service's rooms and matches, spoken as the shared description
// says, by players who each sign in with their own key and listen on their
// own event channel.
#include <gtest/gtest.h>

#include <thread>

#include <deque>

#include "fake_vastrel/room_service.h"
#include "search_thread.h"
#include "testing/deadline.h"
#include "vastrel/events.h"
#include "vastrel/tests/fake_vastrel.h"
#include "vastrel/tests/helpers.h"
#include "vastrel_rooms.h"
#include "vastrel_rooms/rooms.h"

namespace tolva::vastrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// One player of the stand-in: their own key, session and event channel.
class Someone {
 public:
  using Heard = std::function<void(const ServiceEvent&)>;
  // `listens`: the player opens their event channel (one who does not is
  // gone to the service once its grace is over).
  Someone(const FakeVastrel& fake, std::string gamertag, Heard heard = {}, bool listens = true)
      : fake_(fake), v_(env_of({{"VASTREL_API_URL", fake.url()}})), heard_(std::move(heard)) {
    p_.gamertag = std::move(gamertag);
    auto session = v_.sign_in(p_.identity(), p_.gamertag);
    if (!session) throw std::runtime_error(session.error().message);
    name_ = session->gamertag + "#" + std::to_string(session->tag);
    if (!listens) return;
    reader_ = std::thread([this] {
      (void)open_events(
          v_, p_.identity(), p_.gamertag,
          [&] {
            std::lock_guard l(m_);
            opened_ = true;
            return true;
          },
          [&](std::string_view chunk) {
            std::vector<ServiceEvent> events;
            {
              std::lock_guard l(m_);
              got_ += chunk;
              if (auto framed = stream_.push(chunk)) events = std::move(*framed);
            }
            if (heard_)
              for (const auto& e : events) heard_(e);
            return true;
          });
    });
    if (tolva::testing::WaitUntil([&] {
          std::lock_guard l(m_);
          return opened_;
        }, 20s, 10ms))
      return;
    // No destructor runs for a constructor that throws: the reader ends here.
    fake_.post("/events/end");
    reader_.join();
    throw std::runtime_error(p_.gamertag + "'s event channel did not open; it carried \"" + got_ + "\"");
  }
  ~Someone() {
    if (!reader_.joinable()) return;
    fake_.post("/events/end");
    reader_.join();
  }

  const std::string& name() const { return name_; }
  // The answer, or {"error": key} when refused.
  nlohmann::json ask(std::string_view path, const nlohmann::json& body = nlohmann::json::object()) {
    auto answer = vastrel_account_request(v_, p_.player(), path, body);
    if (!answer) return {{"error", answer.error().error}, {"status", answer.error().status}};
    return nlohmann::json(*answer);
  }
  // Waits for the event's data; null when it did not come, and the test is
  // told what the channel carried instead.
  nlohmann::json wait_for(std::string_view event) {
    const std::string head = "event: " + std::string(event) + "\ndata: ";
    nlohmann::json data = nullptr;
    const bool came = tolva::testing::WaitUntil([&] {
      std::lock_guard l(m_);
      auto at = got_.find(head);
      auto end = at == std::string::npos ? at : got_.find("\n\n", at);
      if (end == std::string::npos) return false;
      data = nlohmann::json::parse(got_.substr(at + head.size(), end - at - head.size()), nullptr, false);
      got_.erase(at, end + 2 - at);
      return true;
    }, 10s, 10ms);
    if (!came) {
      std::lock_guard l(m_);
      ADD_FAILURE() << name_ << " waited for " << event << "; the channel carried \"" << got_ << "\"";
    }
    return data;
  }
  bool heard(std::string_view event) {
    std::lock_guard l(m_);
    return got_.find("event: " + std::string(event) + "\n") != std::string::npos;
  }

 private:
  const FakeVastrel& fake_;
  Vastrel v_;
  TestPlayer p_;
  std::string name_;
  std::mutex m_;
  bool opened_ = false;
  std::string got_;
  EventStream stream_;
  Heard heard_;
  std::thread reader_;
};

// The game program's rooms on a player of the stand-in: their requests go
// out on a thread of their own, the channel's events come in.
class GameSide final : public rex::system::xam::vastrel::RoomLink {
 public:
  GameSide(const FakeVastrel& fake, std::string gamertag)
      : player_(fake, std::move(gamertag),
                [this](const ServiceEvent& e) { rooms.OnEvent(e.event, nlohmann::json(e.data)); }) {
    worker_ = std::thread([this] { Work(); });  // once its player is there, who may fail to sign in
  }
  ~GameSide() override {
    {
      std::lock_guard l(m_);
      done_ = true;
    }
    more_.notify_all();
    worker_.join();
  }
  void Post(std::string_view path, nlohmann::json body, Answer done) override {
    std::lock_guard l(m_);
    queue_.push_back({std::string(path), std::move(body), std::move(done)});
    more_.notify_all();
  }
  void Tell(rex::system::xam::vastrel::Notice notice) override {
    std::lock_guard l(m_);
    notices.push_back(std::move(notice));
  }
  bool SignedIn() override { return true; }
  const std::string& name() const { return player_.name(); }
  // Waits until `ok` holds of the rooms.
  bool until(const std::function<bool()>& ok) { return tolva::testing::WaitUntil(ok, 10s, 5ms); }

  rex::system::xam::vastrel::Rooms rooms{*this};
  std::vector<rex::system::xam::vastrel::Notice> notices;

 private:
  struct Sent {
    std::string path;
    nlohmann::json body;
    Answer done;
  };
  void Work() {
    for (;;) {
      Sent next;
      {
        std::unique_lock l(m_);
        more_.wait(l, [&] { return done_ || !queue_.empty(); });
        if (queue_.empty()) return;
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      auto answer = player_.ask(next.path, next.body);
      if (answer.is_object() && answer.contains("error") && answer.contains("status"))
        next.done(std::nullopt, answer["error"].get<std::string>());
      else
        next.done(answer, "");
    }
  }
  std::mutex m_;
  std::condition_variable more_;
  std::deque<Sent> queue_;
  bool done_ = false;
  std::thread worker_;
  Someone player_;
};

TEST(FakeVastrelRooms, HostsJoinsByCodeRefusesInviteOnlyAndLosesTheRoomWithItsHost) {
  FakeVastrel fake({"--adopt-each"});
  Someone ash(fake, "Ash"), bree(fake, "Bree"), cole(fake, "Cole");
  ASSERT_NE(ash.name(), bree.name());

  auto hosted = rooms::read_room(ash.ask(rooms::kHostPath, {{"title_id", "5A10C0DE"}, {"players", 10}, {"party", "joinable"}}));
  ASSERT_TRUE(hosted);
  EXPECT_TRUE(hosted->host);
  EXPECT_EQ(hosted->members, std::vector<std::string>{ash.name()});
  const std::string code = hosted->code;

  auto joined = rooms::read_room(bree.ask(rooms::kJoinPath, {{"code", code}}));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->code, code);
  EXPECT_FALSE(joined->host);
  EXPECT_EQ(joined->host_name, ash.name());
  EXPECT_EQ(joined->members, (std::vector<std::string>{ash.name(), bree.name()}));
  EXPECT_NE(joined->virtual_ip, joined->host_ip);
  auto arrived = ash.wait_for(rooms::kMemberJoined);
  EXPECT_EQ(rooms::text_of(arrived, "name"), bree.name()) << arrived;
  EXPECT_EQ(rooms::read_room(ash.ask(rooms::kRoomPath))->members, joined->members);
  EXPECT_EQ(bree.ask(rooms::kJoinPath, {{"code", code}})["error"], rooms::kAlreadyIn);
  EXPECT_EQ(bree.ask(rooms::kPartyPath, {{"party", "invite_only"}})["error"], rooms::kNotHost);

  // Invite-only: the code no longer opens the room, as if no room had it.
  auto closed = rooms::read_room(ash.ask(rooms::kPartyPath, {{"party", "invite_only"}}));
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->party, rooms::kInviteOnly);
  auto refused = cole.ask(rooms::kJoinPath, {{"code", code}});
  EXPECT_EQ(refused["error"], rooms::kRoomNotFound);
  EXPECT_EQ(refused["status"], 404);
  EXPECT_EQ(cole.ask(rooms::kRoomPath)["room"], nullptr);

  // The host leaves: the room is lost to the others and is no more.
  EXPECT_EQ(ash.ask(rooms::kLeavePath), nlohmann::json::object());
  auto lost = bree.wait_for(rooms::kRoomLost);
  EXPECT_EQ(rooms::text_of(lost, "code"), code) << lost;
  EXPECT_EQ(rooms::text_of(lost, "reason"), "host_left");
  EXPECT_EQ(bree.ask(rooms::kRoomPath)["room"], nullptr);
  const auto state = fake.state();
  EXPECT_TRUE(state["rooms"]["rooms"].empty()) << state;
  EXPECT_FALSE(cole.heard(rooms::kRoomLost));
}

TEST(FakeVastrelRooms, MatchesTheWaitingPlayersOfACommonModeIntoTeams) {
  FakeVastrel fake({"--adopt-each"});
  ASSERT_EQ(fake.post("/match", {{"players", 3}}), nlohmann::json::object());
  Someone ash(fake, "Ash"), bree(fake, "Bree"), cole(fake, "Cole"), dara(fake, "Dara");

  auto waiting = rooms::read_search(ash.ask(rooms::kSearchPath, {{"game", "versus"}, {"modes", {"playlist:11", "playlist:15"}}}));
  EXPECT_EQ(waiting.phase, "searching");
  EXPECT_EQ(waiting.players, std::vector<std::string>{ash.name()});
  (void)bree.ask(rooms::kSearchPath, {{"game", "versus"}, {"modes", {"playlist:15"}}});
  EXPECT_EQ(rooms::read_search(ash.ask(rooms::kSearchStatePath)).players,
            (std::vector<std::string>{ash.name(), bree.name()}));
  // One who searches and stops is out of it.
  (void)dara.ask(rooms::kSearchPath, {{"game", "versus"}, {"modes", {"playlist:18"}}});
  EXPECT_EQ(rooms::read_search(dara.ask(rooms::kStopPath)).phase, "stopped");

  auto found = rooms::read_search(cole.ask(rooms::kSearchPath, {{"game", "versus"}, {"modes", {"playlist:15", "playlist:11"}}}));
  EXPECT_EQ(found.phase, "join");
  EXPECT_EQ(found.mode, "playlist:15");
  const std::vector<std::vector<std::string>> teams = {{ash.name(), cole.name()}, {bree.name()}};
  EXPECT_EQ(found.teams, teams);

  auto told = rooms::read_search(ash.wait_for(rooms::kMatchFound));
  EXPECT_EQ(told.phase, "host");
  EXPECT_EQ(told.code, found.code);
  EXPECT_EQ(rooms::read_search(bree.wait_for(rooms::kMatchFound)).phase, "join");
  EXPECT_EQ(rooms::text_of(bree.wait_for(rooms::kMatchInvite), "code"), found.code);
  EXPECT_FALSE(ash.heard(rooms::kMatchInvite));
  EXPECT_FALSE(dara.heard(rooms::kMatchFound));

  EXPECT_EQ(rooms::read_teams(bree.ask(rooms::kTeamsPath, {{"in_lobby", true}})), teams);
  auto room = rooms::read_room(ash.ask(rooms::kRoomPath));
  ASSERT_TRUE(room);
  EXPECT_TRUE(room->in_match);
  EXPECT_TRUE(room->host);
  EXPECT_EQ(rooms::read_search(bree.ask(rooms::kSearchStatePath)).phase, "join");

  // The host leaves the match: it goes on with the next player as host.
  EXPECT_EQ(ash.ask(rooms::kLobbyPath, {{"state", "ready"}}), nlohmann::json::object());
  EXPECT_EQ(ash.ask(rooms::kLobbyPath, {{"state", "leave"}}), nlohmann::json::object());
  auto moved = bree.wait_for(rooms::kHostChanged);
  EXPECT_EQ(rooms::text_of(moved, "host"), bree.name()) << moved;
  EXPECT_TRUE(rooms::read_room(bree.ask(rooms::kRoomPath))->host);
  EXPECT_EQ(fake.state()["rooms"]["rooms"][0]["lobby"], nlohmann::json({"ready", "leave"}));
}

// Requests out of shape are refused with the key the client shows, and change nothing.
TEST(FakeVastrelRooms, RefusesRequestsOutOfShape) {
  FakeVastrel fake({"--adopt-each"});
  Someone ash(fake, "Ash");
  const std::vector<std::pair<std::string_view, nlohmann::json>> cases = {
      {rooms::kHostPath, {{"party", "open"}}},
      {rooms::kHostPath, nlohmann::json::array()},
      {rooms::kSearchPath, {{"game", "versus"}}},
      {rooms::kSearchPath, {{"modes", {1, 2}}}},
      {rooms::kLobbyPath, {{"state", "Ready"}}},
  };
  for (const auto& [path, body] : cases) EXPECT_EQ(ash.ask(path, body)["error"], rooms::kBadRequest) << path << " " << body;
  for (const char* code : {"abcd2345", "ABCD-2345", "", "ZZZZZZZZ"})
    EXPECT_EQ(ash.ask(rooms::kJoinPath, {{"code", code}})["error"], rooms::kRoomNotFound) << code;
  EXPECT_EQ(ash.ask(rooms::kPartyPath, {{"party", "joinable"}})["error"], rooms::kNotInRoom);
  EXPECT_EQ(ash.ask(rooms::kInvitePath)["error"], rooms::kNotInRoom);
  EXPECT_EQ(ash.ask(rooms::kLeavePath), nlohmann::json::object());
  EXPECT_TRUE(fake.state()["rooms"]["rooms"].empty());
  EXPECT_TRUE(fake.state()["rooms"]["waiting"].empty());
  EXPECT_EQ(fake.post("/match", {{"players", 1}})["error"], "a match takes 2 to 10 players");
}

// The game program's rooms on both sides of the stand-in: a host's room that
// a joiner enters by its code, refused while invite-only, lost to the joiner
// when the host leaves; and a search that ends with both in one match.
TEST(FakeVastrelRooms, TheGameClientsRoomsMeetThroughTheService) {
  namespace v = rex::system::xam::vastrel;
  FakeVastrel fake({"--adopt-each"});
  GameSide host(fake, "Ash"), guest(fake, "Bree");

  host.rooms.HostGame(0x5A10C0DE, 10, v::PartyType::kInviteOnly);
  ASSERT_TRUE(host.until([&] { return host.rooms.InRoom(); }));
  const std::string code = host.rooms.RoomStatus().code;
  EXPECT_TRUE(host.rooms.RoomStatus().host);
  EXPECT_EQ(host.rooms.RoomStatus().party_type, v::PartyType::kInviteOnly);

  ASSERT_EQ(guest.rooms.JoinGame(v::DisplayCode(code)), "");
  ASSERT_TRUE(guest.until([&] { return guest.rooms.RoomStatus().state == v::State::kFailed; }));
  EXPECT_EQ(guest.rooms.RoomStatus().error, "room_not_found");

  host.rooms.SetPartyType(v::PartyType::kJoinable);
  ASSERT_TRUE(host.until([&] { return fake.state()["rooms"]["rooms"][0]["party"] == "joinable"; }));
  ASSERT_EQ(guest.rooms.JoinGame(code), "");
  ASSERT_TRUE(guest.until([&] { return guest.rooms.InRoom(); }));
  EXPECT_EQ(guest.rooms.RoomStatus().code, code);
  EXPECT_FALSE(guest.rooms.RoomStatus().host);
  EXPECT_TRUE(host.until([&] { return host.rooms.HasOtherMembers(); }));
  EXPECT_EQ(guest.rooms.JoinGame(code), "already_in_party");

  host.rooms.Leave();
  ASSERT_TRUE(guest.until([&] { return guest.rooms.TakeLostRoom(); }));
  EXPECT_EQ(guest.rooms.RoomStatus().state, v::State::kOffline);
  EXPECT_FALSE(host.rooms.TakeLostRoom());

  // A search each: the service's match, its teams and who hosts.
  host.rooms.search_poll = guest.rooms.search_poll = std::chrono::milliseconds(100);
  host.rooms.SetSearchModes({"playlist:11", "playlist:15"});
  guest.rooms.SetSearchModes({"playlist:15"});
  rex::system::xam::vastrel::SearchThread hosting(host.rooms);
  ASSERT_TRUE(host.until([&] { return !fake.state()["rooms"]["waiting"].empty(); }));
  rex::system::xam::vastrel::SearchThread joining(guest.rooms);
  ASSERT_TRUE(hosting.Ended());
  ASSERT_TRUE(joining.Ended());
  EXPECT_EQ(hosting.get().phase, v::SearchPhase::kHost);
  auto joined = joining.get();
  EXPECT_EQ(joined.phase, v::SearchPhase::kJoin);
  EXPECT_EQ(joined.mode, "playlist:15");
  const v::Teams teams = {{host.name()}, {guest.name()}};
  EXPECT_EQ(host.rooms.MatchTeams(), teams);
  EXPECT_EQ(guest.rooms.MatchTeams(), teams);
  EXPECT_TRUE(host.rooms.RoomStatus().in_match);
  EXPECT_TRUE(host.rooms.RoomStatus().host);
  EXPECT_TRUE(guest.until([&] { return guest.rooms.HasPendingMatchInvite(); }));
  EXPECT_TRUE(guest.rooms.TakeMemberMatchInvite());

  // A search stopped returns soon.
  rex::system::xam::vastrel::SearchThread stopped(guest.rooms);
  ASSERT_TRUE(guest.until([&] { return guest.rooms.GetSearchStatus().phase == v::SearchPhase::kSearching; }));
  guest.rooms.StopMatchmaking();
  ASSERT_TRUE(stopped.Ended());
  EXPECT_EQ(stopped.get().phase, v::SearchPhase::kStopped);
}

// The stand-in's rooms by themselves, on a clock of the test's own.
namespace direct {

using Clock = std::chrono::steady_clock;
const fake_vastrel::Player kAsh{"key-ash", "Ash#1"}, kBree{"key-bree", "Bree#2"}, kCole{"key-cole", "Cole#3"},
    kDara{"key-dara", "Dara#4"}, kEve{"key-eve", "Eve#5"};

// The data of the event `name` among `events` to `key`; null when there is none.
nlohmann::json told(const std::vector<fake_vastrel::Addressed>& events, const fake_vastrel::Player& to, std::string_view name) {
  const std::string head = "event: " + std::string(name) + "\ndata: ";
  for (const auto& e : events)
    if (e.key == to.key && e.block.starts_with(head))
      return nlohmann::json::parse(e.block.substr(head.size()), nullptr, false);
  return nullptr;
}

std::string host_room(fake_vastrel::RoomService& rooms, const fake_vastrel::Player& host) {
  auto room = rooms::read_room(rooms.serve(std::string(rooms::kHostPath), {{"party", "joinable"}}, host).body);
  return room ? room->code : std::string();
}

// A party leader's search takes the members of their room along: into the
// match, on the leader's team, each told of the match by its invite, and none
// told that the room they were in is lost.
TEST(FakeVastrelRooms, CarriesAPartyLeadersMembersIntoTheMatchOnTheLeadersTeam) {
  fake_vastrel::RoomService rooms(7);
  ASSERT_TRUE(rooms.set_match_size(4));
  const std::string party_room = host_room(rooms, kAsh);
  ASSERT_EQ(rooms.serve(std::string(rooms::kJoinPath), {{"code", party_room}}, kBree).status, 200);

  const std::string search(rooms::kSearchPath);
  (void)rooms.serve(search, {{"modes", {"playlist:11"}}}, kCole);
  auto waiting = rooms::read_search(rooms.serve(search, {{"modes", {"playlist:15", "playlist:11"}}}, kAsh).body);
  EXPECT_EQ(waiting.phase, "searching");
  EXPECT_EQ(waiting.players, (std::vector<std::string>{kCole.name, kAsh.name, kBree.name}));
  EXPECT_EQ(waiting.party, (std::vector<std::string>{kAsh.name, kBree.name}));
  auto followed = rooms::read_party_search(rooms.serve(std::string(rooms::kPartySearchPath), {}, kBree).body);
  EXPECT_EQ(followed.state, "searching");

  const auto found = rooms.serve(search, {{"modes", {"playlist:11"}}}, kDara);
  const auto joined = rooms::read_search(found.body);
  EXPECT_EQ(joined.phase, "join");
  EXPECT_EQ(joined.mode, "playlist:11");
  const std::vector<std::vector<std::string>> teams = {{kCole.name, kDara.name}, {kAsh.name, kBree.name}};
  EXPECT_EQ(joined.teams, teams);

  // The leader's own search ends; the member is invited to the match its leader joins.
  auto leader = rooms::read_search(told(found.events, kAsh, rooms::kMatchFound));
  EXPECT_EQ(leader.phase, "join");
  EXPECT_EQ(leader.party, (std::vector<std::string>{kAsh.name, kBree.name}));
  EXPECT_EQ(told(found.events, kBree, rooms::kMatchFound), nullptr);
  auto invite = told(found.events, kBree, rooms::kMatchInvite);
  EXPECT_EQ(rooms::text_of(invite, "code"), joined.code) << invite;
  EXPECT_EQ(rooms::text_of(invite, "host"), kCole.name) << invite;
  for (const auto& p : {kAsh, kBree, kCole, kDara})
    EXPECT_EQ(told(found.events, p, rooms::kRoomLost), nullptr) << p.name;

  auto member = rooms::read_room(rooms.serve(std::string(rooms::kRoomPath), {}, kBree).body);
  ASSERT_TRUE(member);
  EXPECT_EQ(member->code, joined.code);
  EXPECT_TRUE(member->in_match);
  EXPECT_FALSE(member->leader);
  EXPECT_TRUE(rooms::read_room(rooms.serve(std::string(rooms::kRoomPath), {}, kAsh).body)->leader);
  followed = rooms::read_party_search(rooms.serve(std::string(rooms::kPartySearchPath), {}, kBree).body);
  EXPECT_EQ(followed.state, "found");
  EXPECT_EQ(followed.modes, std::vector<std::string>{"playlist:11"});
  EXPECT_EQ(followed.party, (std::vector<std::string>{kAsh.name, kBree.name}));
  EXPECT_EQ(rooms::read_teams(rooms.serve(std::string(rooms::kTeamsPath), {}, kBree).body), teams);
  const auto state = rooms.state();
  ASSERT_EQ(state["rooms"].size(), 1u) << state;
  EXPECT_EQ(state["rooms"][0]["code"], joined.code);
  EXPECT_TRUE(state["waiting"].empty());
}

// A player whose channels stay closed through the grace is gone as if they
// had left: a member leaves their room, a room's host loses it to the
// others, a match's host hands it on as silent. Heard at any sweep, the
// grace starts over.
TEST(FakeVastrelRooms, TakesOutWhoeverStaysUnheardThroughTheGrace) {
  fake_vastrel::RoomService rooms(7);
  const std::string room = host_room(rooms, kAsh);
  for (const auto& p : {kBree, kEve})
    ASSERT_EQ(rooms.serve(std::string(rooms::kJoinPath), {{"code", room}}, p).status, 200);
  (void)rooms.serve(std::string(rooms::kSearchPath), {{"modes", {"playlist:11"}}}, kCole);
  const auto found = rooms.serve(std::string(rooms::kSearchPath), {{"modes", {"playlist:11"}}}, kDara);
  const std::string match = rooms::read_search(found.body).code;
  ASSERT_FALSE(match.empty());

  const Clock::time_point t0 = Clock::now();
  using namespace std::chrono_literals;
  EXPECT_TRUE(rooms.sweep({kAsh.key, kBree.key, kDara.key}, t0).empty());
  EXPECT_TRUE(rooms.sweep({kAsh.key, kDara.key, kEve.key}, t0 + 10s).empty());
  EXPECT_TRUE(rooms.sweep({kAsh.key, kDara.key}, t0 + 14s).empty());

  // Cole, unheard since t0, hosted the match: it goes on with Dara, told as silent.
  auto events = rooms.sweep({kAsh.key, kDara.key}, t0 + 15s);
  auto moved = told(events, kDara, rooms::kHostChanged);
  EXPECT_EQ(rooms::text_of(moved, "host"), kDara.name) << moved;
  EXPECT_EQ(rooms::text_of(moved, "reason"), "silent") << moved;
  EXPECT_TRUE(rooms::read_room(rooms.serve(std::string(rooms::kRoomPath), {}, kDara).body)->host);
  EXPECT_EQ(rooms.serve(std::string(rooms::kRoomPath), {}, kCole).body["room"], nullptr);
  // Bree was heard at 0 s, unheard since 10 s; Eve since 14 s.
  EXPECT_EQ(told(events, kAsh, rooms::kMemberLeft), nullptr);
  events = rooms.sweep({kAsh.key, kDara.key}, t0 + 25s);
  auto left = told(events, kAsh, rooms::kMemberLeft);
  EXPECT_EQ(rooms::text_of(left, "name"), kBree.name) << left;
  EXPECT_EQ(rooms::names_of(left, "members"), (std::vector<std::string>{kAsh.name, kEve.name})) << left;
  EXPECT_NE(told(events, kEve, rooms::kMemberLeft), nullptr);

  // The room's host goes quiet too: Eve, its last other member, loses the room.
  EXPECT_TRUE(rooms.sweep({kDara.key, kEve.key}, t0 + 26s).empty());
  events = rooms.sweep({kDara.key, kEve.key}, t0 + 41s);
  auto lost = told(events, kEve, rooms::kRoomLost);
  EXPECT_EQ(rooms::text_of(lost, "code"), room) << lost;
  EXPECT_EQ(rooms::text_of(lost, "reason"), "host_left") << lost;
  const auto state = rooms.state();
  ASSERT_EQ(state["rooms"].size(), 1u) << state;
  EXPECT_EQ(state["rooms"][0]["members"], nlohmann::json({kDara.name})) << state;

  EXPECT_FALSE(rooms.set_gone_after(std::chrono::milliseconds(99)));
  EXPECT_FALSE(rooms.set_gone_after(std::chrono::seconds(601)));
  EXPECT_TRUE(rooms.set_gone_after(std::chrono::milliseconds(100)));
}

}  // namespace direct

// Through the service: one who never opens a channel is gone from the room
// once the grace is short; the one who listens stays.
TEST(FakeVastrelRooms, AMemberWithoutAnEventChannelIsGoneFromTheRoom) {
  FakeVastrel fake({"--adopt-each"});
  Someone ash(fake, "Ash"), bree(fake, "Bree", {}, false);
  auto hosted = rooms::read_room(ash.ask(rooms::kHostPath, {{"party", "joinable"}}));
  ASSERT_TRUE(hosted);
  ASSERT_TRUE(rooms::read_room(bree.ask(rooms::kJoinPath, {{"code", hosted->code}})));
  EXPECT_EQ(fake.post("/gone", {{"ms", 99}})["error"], "the grace is 100 to 600000 ms");
  ASSERT_EQ(fake.post("/gone", {{"ms", 200}}), nlohmann::json::object());
  auto left = ash.wait_for(rooms::kMemberLeft);
  EXPECT_EQ(rooms::text_of(left, "name"), bree.name()) << left;
  EXPECT_EQ(rooms::read_room(ash.ask(rooms::kRoomPath))->members, std::vector<std::string>{ash.name()});
  EXPECT_EQ(bree.ask(rooms::kRoomPath)["room"], nullptr);
}

// The game program's rooms of a party member: the leader's search carries
// them into the match, where they are a member of the leader's party, with
// the match's invite and the leader's search found, and no room lost.
TEST(FakeVastrelRooms, TheGameClientsPartyMemberFollowsItsLeaderIntoTheMatch) {
  namespace v = rex::system::xam::vastrel;
  FakeVastrel fake({"--adopt-each"});
  ASSERT_EQ(fake.post("/match", {{"players", 3}}), nlohmann::json::object());
  GameSide leader(fake, "Ash"), member(fake, "Bree");
  Someone cole(fake, "Cole");

  leader.rooms.HostGame(0x5A10C0DE, 10, v::PartyType::kJoinable);
  ASSERT_TRUE(leader.until([&] { return leader.rooms.InRoom(); }));
  ASSERT_EQ(member.rooms.JoinGame(leader.rooms.RoomStatus().code), "");
  ASSERT_TRUE(member.until([&] { return member.rooms.InRoom(); }));
  ASSERT_TRUE(leader.until([&] { return leader.rooms.HasOtherMembers(); }));

  (void)cole.ask(rooms::kSearchPath, {{"game", "versus"}, {"modes", {"playlist:11"}}});
  leader.rooms.search_poll = std::chrono::milliseconds(100);
  leader.rooms.SetSearchModes({"playlist:11"});
  rex::system::xam::vastrel::SearchThread searched(leader.rooms);
  ASSERT_TRUE(searched.Ended());
  EXPECT_EQ(searched.get().phase, v::SearchPhase::kJoin);

  ASSERT_TRUE(member.until([&] { return member.rooms.RoomStatus().in_match; }));
  const v::Status status = member.rooms.RoomStatus();
  EXPECT_EQ(status.code, leader.rooms.RoomStatus().code);
  EXPECT_FALSE(status.host);
  EXPECT_FALSE(status.party_leader);
  EXPECT_TRUE(member.rooms.TakeMemberMatchInvite());
  EXPECT_TRUE(member.rooms.HasPendingMatchInvite());
  EXPECT_FALSE(member.rooms.TakeLostRoom());
  EXPECT_TRUE(member.until([&] { return member.rooms.FollowPartySearch().state == v::PartySearchState::kFound; }));
  const v::Teams teams = {{cole.name()}, {leader.name(), member.name()}};
  EXPECT_TRUE(member.until([&] { return member.rooms.MatchTeams() == teams; }));
}

}  // namespace
}  // namespace tolva::vastrel
