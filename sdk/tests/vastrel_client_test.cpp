// The game program's Vastrel client against the stand-in service
// (tolva-fake-vastrel) on loopback: sign-in with the launcher's identity
// file, the lists, the events channel, the service going away and coming
// back, a refused sign-in and answers that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "disc_image/testing/temp_dir.h"
#include "testing/deadline.h"
#include "tolva/title.h"
#include "vastrel/identity.h"
#include "vastrel/tests/fake_vastrel.h"
#include "vastrel_client.h"
#include "vastrel_client_seen.h"

namespace rex::system::xam::vastrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tolva::vastrel::testing::FakeVastrel;

// Waits on the network, not on a clock of the test's: true once `holds` does.
bool Eventually(const std::function<bool()>& holds, std::chrono::milliseconds limit = 15s) {
  return tolva::testing::WaitUntil(holds, limit, 10ms);
}

// What a completion was called with, and how often.
struct Completed {
  std::mutex mutex;
  std::condition_variable called;
  std::vector<std::string> results;

  Done done() {
    return [this](const std::string& result) {
      std::lock_guard lock(mutex);
      results.push_back(result);
      called.notify_all();
    };
  }
  // The one result, once it came.
  std::optional<std::string> result(std::chrono::milliseconds limit = 15s) {
    std::unique_lock lock(mutex);
    if (!called.wait_for(lock, tolva::testing::Scaled(limit), [&] { return !results.empty(); })) return std::nullopt;
    return results.front();
  }
};

class VastrelClient : public ::testing::Test {
 protected:
  // This installation's identity, as the launcher made it.
  fs::path WithIdentity() {
    auto made = tolva::vastrel::load_or_create_identity(folder_.path());
    EXPECT_TRUE(made) << made.error();
    return folder_.path();
  }
  ClientOptions Options(const FakeVastrel& fake, const fs::path& identity_folder) {
    return {.address = fake.url(),
            .identity_folder = identity_folder,
            .gamertag = "  Ember Wren ",
            .request_limit = 5s,
            .first_wait = 50ms,
            .longest_wait = 200ms};
  }

  tolva::disc_image::fixture::TempDir folder_;
};

TEST_F(VastrelClient, SignsInWithTheLaunchersIdentityAndListsTheFriendsAndTheStatus) {
  FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"gamertag", "Ember Wren"}, {"tag", 4417}});
  Client client(Options(fake, WithIdentity()));
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn() && client.Friends().size() == 4; })) << Seen(client);
  EXPECT_TRUE(client.ServiceReachable());
  EXPECT_EQ(client.SignInRefusal(), "");
  const Identity me = client.GetIdentity();
  EXPECT_TRUE(me.known);
  EXPECT_EQ(me.gamertag, "Ember Wren");
  EXPECT_EQ(me.tag, 4417);

  const auto friends = client.Friends();
  EXPECT_EQ(friends[0].id, 2u);
  EXPECT_EQ(friends[0].name, "Brannoc#2210");
  EXPECT_EQ(friends[0].gamertag, "Brannoc");
  EXPECT_TRUE(friends[0].favourite);
  EXPECT_TRUE(friends[0].playing && friends[0].online && friends[0].joinable);
  EXPECT_EQ(friends[0].title_id, tolva::title::kId);
  EXPECT_FALSE(friends[1].joinable) << "an invite-only room";
  EXPECT_TRUE(friends[2].online && !friends[2].playing);
  EXPECT_FALSE(friends[3].online);
  EXPECT_FALSE(friends[3].last_seen.empty());
  EXPECT_EQ(client.Availability(), "online");

  // The game's own title id goes with the status request; the gamertag is the player's, trimmed.
  ASSERT_TRUE(Eventually([&] {
    auto received = fake.get("/received");
    bool status = false;
    for (const auto& r : received)
      if (r["path"] == "/v1/status" && r["body"].value("title_id", "") == tolva::title::kFolder) status = true;
    return status && fake.state()["streams"] == 1;
  }));
  for (const auto& r : fake.get("/received"))
    if (r["path"] == "/v1/auth/session") EXPECT_EQ(r["body"]["gamertag"], "Ember Wren");
}

TEST_F(VastrelClient, TakesTheServicesEventsAndAnswersEachRequestOnce) {
  FakeVastrel fake({"--adopt"});
  Client client(Options(fake, WithIdentity()));
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn() && fake.state()["streams"] == 1; })) << Seen(client);

  // The service lists the invitation as it tells of it.
  const nlohmann::json invitation_record = {{"id", "inv-7"}, {"from", {{"id", 3}, {"name", "Ysolde#0381"}}}};
  fake.post("/friends", {{"invitations", {invitation_record}}});
  fake.event("invitation", invitation_record);
  fake.event("friend_request", {{"id", 9}, {"name", "Wenna#4040"}});
  fake.event("notice", {{"text", "Servers restart at noon"}, {"scope", "game"}});
  ASSERT_TRUE(Eventually([&] { return client.Invitations().size() == 1; })) << Seen(client);
  const Invitation invitation = client.Invitations()[0];
  EXPECT_EQ(invitation.id, "inv-7");
  EXPECT_EQ(invitation.from_id, 3u);
  EXPECT_EQ(invitation.from_name, "Ysolde#0381");
  std::vector<Notice> notices;
  ASSERT_TRUE(Eventually([&] {
    for (auto& n : client.TakeNotices()) notices.push_back(n);
    return notices.size() >= 3;
  }));
  EXPECT_EQ(notices[0].kind, NoticeKind::kInvitation);
  EXPECT_EQ(notices[0].id, "inv-7");
  EXPECT_EQ(notices[1].kind, NoticeKind::kFriendRequest);
  EXPECT_EQ(notices[1].from_name, "Wenna#4040");
  EXPECT_EQ(notices[2].kind, NoticeKind::kServiceNotice);
  EXPECT_EQ(notices[2].id, "Servers restart at noon");
  EXPECT_TRUE(client.TakeNotices().empty()) << "each notice is handed over once";

  fake.post("/friends", {{"invitations", nlohmann::json::array()}});
  fake.event("invitation_gone", {{"id", "inv-7"}});
  ASSERT_TRUE(Eventually([&] { return client.Invitations().empty(); })) << Seen(client);

  Completed availability, request, refused;
  client.SetAvailability("busy", availability.done());
  client.SendFriendRequest("Corvin#12", request.done());
  client.JoinFriend(3, refused.done());  // in an invite-only room
  EXPECT_EQ(availability.result(), "");
  EXPECT_EQ(client.Availability(), "busy");
  EXPECT_EQ(request.result(), "");
  EXPECT_EQ(refused.result(), "invite_only");
  for (auto* c : {&availability, &request, &refused}) {
    std::lock_guard lock(c->mutex);
    EXPECT_EQ(c->results.size(), 1u);
  }
  Completed wrong;
  client.SetAvailability("away", wrong.done());
  EXPECT_EQ(wrong.result(0ms), "bad_request") << "answered at once, with nothing sent";
}

TEST_F(VastrelClient, SaysWhenTheServiceIsAwayAndComesBackWithIt) {
  FakeVastrel fake({"--adopt"});
  Client client(Options(fake, WithIdentity()));
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn(); })) << Seen(client);
  fake.away();
  ASSERT_TRUE(Eventually([&] { return !client.ServiceReachable() && !client.LiveSignedIn(); })) << Seen(client);
  Completed away;
  client.DeclineInvitation("inv-1", away.done());
  EXPECT_EQ(away.result(), "network");
  fake.back();
  client.CheckService();
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn() && fake.state()["streams"] == 1; })) << Seen(client);
  EXPECT_EQ(client.SignInRefusal(), "");
}

// A room held while the service is away is lost after the hold, as a room
// the service closed: the game's lost-room path takes it from there.
TEST_F(VastrelClient, GivesUpAHostedRoomWhenTheServiceStaysAway) {
  FakeVastrel fake({"--adopt"});
  auto options = Options(fake, WithIdentity());
  options.room_hold = 1500ms;
  Client client(options);
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn(); })) << Seen(client);
  client.HostGame(tolva::title::kId, 10, PartyType::kJoinable);
  ASSERT_TRUE(Eventually([&] { return client.GetStatus().state == State::kConnected; })) << Seen(client);
  fake.away();
  const auto away = std::chrono::steady_clock::now();
  ASSERT_TRUE(Eventually([&] { return !client.ServiceReachable(); })) << Seen(client);
  if (std::chrono::steady_clock::now() - away < 1s) EXPECT_TRUE(client.InRoom()) << "held for a while";
  ASSERT_TRUE(Eventually([&] { return !client.InRoom(); })) << Seen(client);
  EXPECT_GE(std::chrono::steady_clock::now() - away, 1400ms);
  EXPECT_TRUE(client.TakeLostRoom());
  EXPECT_EQ(client.GetStatus().error, "room_closed");
  // Back again: nothing more is lost, and a new room can be hosted.
  fake.back();
  client.CheckService();
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn(); })) << Seen(client);
  EXPECT_FALSE(client.TakeLostRoom());
}

TEST_F(VastrelClient, TellsARefusedSignInAndAMissingIdentity) {
  FakeVastrel fake;  // knows no key
  {
    Client client(Options(fake, WithIdentity()));
    ASSERT_TRUE(Eventually([&] { return client.SignInRefusal() == "no_account"; })) << Seen(client);
    EXPECT_FALSE(client.LiveSignedIn());
    EXPECT_TRUE(client.ServiceReachable()) << "the service answered";
    EXPECT_FALSE(client.GetIdentity().known);
  }
  // The game never makes the identity: only the launcher does.
  tolva::disc_image::fixture::TempDir empty;
  Client client(Options(fake, empty.path()));
  ASSERT_TRUE(Eventually([&] { return client.SignInRefusal() == "no_account"; })) << Seen(client);
  EXPECT_FALSE(fs::exists(empty.path() / "identity.toml"));
}

// Answers the client cannot use leave what it showed, and give the
// requests' own error keys; none ends the game.
TEST_F(VastrelClient, KeepsItsListsThroughAnswersItCannotRead) {
  FakeVastrel fake({"--adopt"});
  Client client(Options(fake, WithIdentity()));
  ASSERT_TRUE(Eventually([&] { return client.Friends().size() == 4; })) << Seen(client);
  struct Case {
    const char* what;
    nlohmann::json answer;
  };
  const Case cases[] = {
      {"not a record", {{"body", "[1, 2]"}}},
      {"friends of the wrong type", {{"body", R"({"friends": "Brannoc", "invitations": 7})"}}},
      {"not JSON", {{"body", "<html>"}, {"type", "text/html"}}},
      {"too big", {{"huge", 17u << 20}}},
      {"a redirect to another host", {{"status", 302}, {"location", "https://example.invalid/v1/friends"}}},
      {"the service failing", {{"status", 503}, {"body", R"({"error": "maintenance"})"}}},
  };
  for (const auto& c : cases) {
    auto scripted = c.answer;
    scripted["path"] = "/v1/friends";
    fake.answer(scripted);
    const auto before = fake.paths().size();
    client.RefreshFriends();
    ASSERT_TRUE(Eventually([&] { return fake.paths().size() > before; })) << c.what;
    // The next refresh is the service's own again; by then the scripted one was read.
    Completed settled;
    client.SetAvailability("online", settled.done());
    ASSERT_TRUE(settled.result()) << c.what;
    EXPECT_EQ(client.Friends().size(), 4u) << c.what;
  }
  // Entries of the wrong shape are skipped, the others kept.
  fake.post("/friends", {{"friends", {{{"id", "two"}, {"name", "Brannoc#2210"}},
                                      {{"id", 1ull << 40}, {"name", "Huge#1"}},
                                      7,
                                      {{"id", 11}, {"name", "Ilse#11"}, {"presence", "online"}}}},
                         {"invitations", {{{"id", 5}, {"from", "Ilse"}}, {{"from", {{"id", 11}}}}}}});
  client.RefreshFriends();
  ASSERT_TRUE(Eventually([&] { return client.Friends().size() == 1; })) << Seen(client);
  EXPECT_EQ(client.Friends()[0].name, "Ilse#11");
  EXPECT_FALSE(client.Friends()[0].online);
  ASSERT_EQ(client.Invitations().size(), 1u);
  EXPECT_EQ(client.Invitations()[0].id, "5");

  // A room answer that is no room code.
  for (const char* body : {R"({"code": "not a code!"})", R"({"code": 12345678})", "null"}) {
    fake.answer({{"path", "/v1/friends/room"}, {"body", body}});
    Completed join;
    client.JoinFriend(11, join.done());
    EXPECT_EQ(join.result(), "server") << body;
  }
  fake.answer({{"path", "/v1/friends/room"}, {"body", R"({"code": "QX7M4KD2", "title_id": "0000ABCD"})"}});
  Completed other_game;
  client.JoinFriend(11, other_game.done());
  EXPECT_EQ(other_game.result(), "wrong_title");
}

TEST_F(VastrelClient, AnswersARequestTheServiceSitsOnWithinItsTimeLimit) {
  FakeVastrel fake({"--adopt"});
  auto options = Options(fake, WithIdentity());
  options.request_limit = 300ms;
  Client client(options);
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn(); })) << Seen(client);
  fake.answer({{"path", "/v1/invitations/decline"}, {"delay_ms", 2000}, {"body", "{}"}});
  Completed slow;
  const auto asked = std::chrono::steady_clock::now();
  client.DeclineInvitation("inv-1", slow.done());
  EXPECT_EQ(slow.result(), "timed_out");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, tolva::testing::Scaled(1500ms));
  // The late answer does not call it again.
  Completed after;
  client.SetAvailability("busy", after.done());
  EXPECT_TRUE(after.result(5s));
  std::lock_guard lock(slow.mutex);
  EXPECT_EQ(slow.results.size(), 1u);
}

TEST_F(VastrelClient, AnswersWhatIsStillWaitingWhenItStops) {
  FakeVastrel fake({"--adopt"});
  Completed waiting;
  {
    auto options = Options(fake, WithIdentity());
    Client client(options);
    fake.answer({{"path", "/v1/friends/availability"}, {"delay_ms", 500}, {"body", "{}"}});
    client.SetAvailability("busy", nullptr);
    client.SetAvailability("online", waiting.done());
  }
  EXPECT_EQ(waiting.result(0ms), "network");
}

// "2027-01-01T12:00:00Z" for `from_now` from now; with `hours` the time an
// hour's offset east of UTC, "2027-01-01T13:00:00.250+01:00".
std::string IsoIn(std::chrono::seconds from_now, int hours = 0) {
  const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + from_now + std::chrono::hours(hours));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[40];
  std::strftime(out, sizeof out, hours ? "%Y-%m-%dT%H:%M:%S.250" : "%Y-%m-%dT%H:%M:%SZ", &tm);
  char zone[8];
  std::snprintf(zone, sizeof zone, "%+03d:00", hours);
  return std::string(out) + (hours ? zone : "");
}

// The service's announcements and the warnings still to come reach the
// notices once each, however often the status is asked for; what the
// launcher's pages do not show, the game does not either.
TEST_F(VastrelClient, TellsTheStatussAnnouncementsAndWarningsOnce) {
  FakeVastrel fake({"--adopt"});
  const std::string restart_at = IsoIn(12min - 5s);
  fake.post("/status",
            {{"maintenance", true},
             {"motd", "<p>Servers <b>restart</b>\n at noon &amp; later&#x21;</p><script>alert(1)</script><!-- x -->"},
             {"game", {{"online", true}, {"motd", "Double marks this weekend"}}},
             {"warnings",
              {{{"action", "restart"}, {"scope", "all"}, {"at", restart_at}},
               {{"action", "close_rooms"}, {"scope", "game"}, {"at", IsoIn(90s, 1)}},
               {{"action", "game_off"}, {"scope", "game"}, {"at", IsoIn(20s)}},
               {{"action", "maint_on"}, {"scope", "game"}, {"at", IsoIn(3h)}},
               {{"action", "maint_on"}, {"scope", "all"}, {"at", IsoIn(3h)}},  // it is on already
               {{"action", "restart"}, {"scope", "game"}, {"at", IsoIn(5min)}},
               {{"action", "game_off"}, {"scope", "all"}, {"at", IsoIn(5min)}},
               {{"action", "restart"}, {"scope", "all"}, {"at", IsoIn(-1min)}},  // gone by
               {{"action", "restart"}, {"scope", "all"}, {"at", "noon"}},
               {{"action", "restart"}, {"scope", "all"}, {"at", "2099-01-01T+1:00:00Z"}},
               {{"action", "restart"}, {"scope", "all"}},
               "restart"}}});
  auto options = Options(fake, WithIdentity());
  options.status_every = 50ms;
  Client client(options);
  auto statuses = [&] {
    int n = 0;
    for (const auto& path : fake.paths()) n += path == "/v1/status";
    return n;
  };
  ASSERT_TRUE(Eventually([&] { return statuses() >= 4; })) << statuses() << " status requests";
  std::vector<Notice> notices = client.TakeNotices();
  ASSERT_EQ(notices.size(), 6u);
  struct Want {
    NoticeKind kind;
    std::string id;
    std::uint32_t minutes;
    std::string scope;
  };
  const Want wanted[] = {
      {NoticeKind::kServiceNotice, "Servers restart at noon & later!", 0, "all"},
      {NoticeKind::kServiceNotice, "Double marks this weekend", 0, "game"},
      {NoticeKind::kServiceWarning, "game_off", 1, "game"},  // the soonest first
      {NoticeKind::kServiceWarning, "close_rooms", 2, "game"},
      {NoticeKind::kServiceWarning, "restart", 12, "all"},
      {NoticeKind::kServiceWarning, "maint_on", 180, "game"},
  };
  for (std::size_t i = 0; i < notices.size(); ++i) {
    EXPECT_EQ(notices[i].kind, wanted[i].kind) << i;
    EXPECT_EQ(notices[i].id, wanted[i].id) << i;
    EXPECT_EQ(notices[i].from_id, wanted[i].minutes) << i;
    EXPECT_EQ(notices[i].from_name, wanted[i].scope) << i;
  }

  // A new announcement comes with the next status; the rest were told already.
  fake.post("/status", {{"motd", "Back at one"},
                        {"warnings", {{{"action", "restart"}, {"scope", "all"}, {"at", restart_at}}}}});
  ASSERT_TRUE(Eventually([&] {
    for (auto& n : client.TakeNotices()) notices.push_back(n);
    return notices.size() > 6;
  }));
  const int asked = statuses();
  ASSERT_TRUE(Eventually([&] { return statuses() >= asked + 3; })) << statuses() << " status requests after " << asked;
  for (auto& n : client.TakeNotices()) notices.push_back(n);
  ASSERT_EQ(notices.size(), 7u);
  EXPECT_EQ(notices[6].kind, NoticeKind::kServiceNotice);
  EXPECT_EQ(notices[6].id, "Back at one");
}

// A warning's time is a real day of a year the clock holds, or the warning
// is no warning: a day the month lacks is not moved into the next month,
// and a year past 2262 (whose nanoseconds overflow the clock) is refused.
TEST_F(VastrelClient, TakesNoWarningAtATimeThatIsNone) {
  FakeVastrel fake({"--adopt"});
  auto warning = [](const char* action, const std::string& at) {
    return nlohmann::json{{"action", action}, {"scope", "all"}, {"at", at}};
  };
  fake.post("/status", {{"warnings",
                         {warning("restart", "2099-02-31T12:00:00Z"), warning("restart", "2099-02-29T12:00:00Z"),
                          warning("restart", "7220-01-01T12:00:00Z"), warning("restart", "2263-01-01T00:00:00Z"),
                          warning("restart", "9999-12-31T23:59:59+23:59"), warning("maint_on", "2096-02-29T12:00:00Z"),
                          warning("restart", IsoIn(10min))}}});
  auto options = Options(fake, WithIdentity());
  options.status_every = 50ms;
  Client client(options);
  std::vector<Notice> notices;
  ASSERT_TRUE(Eventually([&] {
    for (auto& n : client.TakeNotices()) notices.push_back(n);
    return notices.size() >= 2;
  }));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].id, "restart");
  EXPECT_EQ(notices[0].from_id, 10u);
  EXPECT_EQ(notices[1].id, "maint_on");  // a leap day is a day
}

// A room's member measures its round trip through the service; the host
// and a player in no room know none.
TEST_F(VastrelClient, MeasuresARoomMembersRoundTripToTheService) {
  FakeVastrel fake({"--adopt-each"});
  tolva::disc_image::fixture::TempDir other;
  ASSERT_TRUE(tolva::vastrel::load_or_create_identity(other.path()));
  Client host(Options(fake, WithIdentity()));
  auto options = Options(fake, other.path());
  options.gamertag = "Quill";
  options.trip_every = 50ms;
  Client member(options);
  ASSERT_TRUE(Eventually([&] { return host.LiveSignedIn() && member.LiveSignedIn(); }))
      << Seen(host) << Seen(member);
  EXPECT_FALSE(member.GetLatency().known) << "in no room";

  host.HostGame(tolva::title::kId, 10, PartyType::kJoinable);
  ASSERT_TRUE(Eventually([&] { return host.GetStatus().state == State::kConnected; })) << Seen(host);
  ASSERT_EQ(member.JoinGame(host.GetStatus().code), "");
  ASSERT_TRUE(Eventually([&] { return member.InRoom(); })) << Seen(member);
  // The service is slow to answer: the trip says so.
  fake.answer({{"path", "/v1/status"}, {"delay_ms", 250}, {"body", "{}"}, {"times", 0}});
  Latency latency;
  ASSERT_TRUE(Eventually([&] {
    latency = member.GetLatency();
    return latency.known && latency.milliseconds >= 250;
  }));
  EXPECT_FALSE(latency.host);
  EXPECT_FALSE(latency.direct) << "through the service";
  EXPECT_LT(latency.milliseconds, 5000);
  fake.post("/answers/clear");
  ASSERT_TRUE(Eventually([&] { return member.GetLatency().milliseconds < 250; })) << "measured again" << Seen(member);

  const Latency hosting = host.GetLatency();
  EXPECT_TRUE(hosting.host);
  EXPECT_FALSE(hosting.known);
  member.Leave();
  EXPECT_FALSE(member.GetLatency().known);
}

// Each kind of request has its own lane: one the service sits on holds up
// only those of its kind, which follow it in order; a room's requests keep
// theirs.
TEST_F(VastrelClient, ASlowRequestHoldsUpOnlyItsOwnKind) {
  FakeVastrel fake({"--adopt"});
  auto options = Options(fake, WithIdentity());
  options.request_limit = tolva::testing::Scaled(15s);  // above the slow answer's wait
  Client client(options);
  ASSERT_TRUE(Eventually([&] { return client.LiveSignedIn() && client.Friends().size() == 4; })) << Seen(client);
  // The service sits on the first request longer than the room may take.
  const auto sits = tolva::testing::Scaled(6s);
  fake.answer({{"path", "/v1/friends/availability"},
               {"delay_ms", sits.count()},
               {"body", R"({"availability": "busy"})"}});
  std::mutex mutex;
  std::vector<std::string> order;
  auto noted = [&](std::string what) {
    return [&, what](const std::string& result) {
      std::lock_guard lock(mutex);
      order.push_back(what + "=" + result);
    };
  };
  const auto asked = std::chrono::steady_clock::now();
  client.SetAvailability("busy", noted("busy"));
  client.SetAvailability("online", noted("online"));
  client.HostGame(tolva::title::kId, 10, PartyType::kJoinable);
  ASSERT_TRUE(Eventually([&] { return client.GetStatus().state == State::kConnected; }, 5s))
      << "the room did not wait for the friends" << Seen(client);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, sits);
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard lock(mutex);
    return order.size() == 2;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"busy=", "online="}));
  EXPECT_EQ(client.Availability(), "online");

  // Hosting and leaving at once: the service hears them in that order, and holds no room.
  client.Leave();
  client.HostGame(tolva::title::kId, 10, PartyType::kInviteOnly);
  client.Leave();
  ASSERT_TRUE(Eventually([&] {
    auto paths = fake.paths();
    return std::ranges::count(paths, "/v1/rooms/leave") == 2;
  }));
  std::vector<std::string> rooms;
  for (const auto& path : fake.paths())
    if (path.starts_with("/v1/rooms/") && path != "/v1/rooms/state") rooms.push_back(path);
  EXPECT_EQ(rooms, (std::vector<std::string>{"/v1/rooms/host", "/v1/rooms/leave", "/v1/rooms/host", "/v1/rooms/leave"}));
  EXPECT_TRUE(fake.state()["rooms"]["rooms"].empty());
}

// The glow unlock comes from the account's answer, after the sign-in and
// on each refresh.
TEST_F(VastrelClient, ReadsTheAccountsGlowUnlock) {
  FakeVastrel fake({"--adopt"});
  fake.post("/account", {{"gamertag", "Ember Wren"}, {"tag", 4417}, {"glow", true}});
  Client client(Options(fake, WithIdentity()));
  ASSERT_TRUE(Eventually([&] { return client.GetIdentity().glow; })) << Seen(client);
  fake.post("/account", {{"gamertag", "Ember Ash"}, {"tag", 12}, {"glow", false}});
  client.RefreshIdentity();
  ASSERT_TRUE(Eventually([&] { return !client.GetIdentity().glow; })) << Seen(client);
  const Identity me = client.GetIdentity();
  EXPECT_EQ(me.gamertag, "Ember Ash");
  EXPECT_EQ(me.tag, 12);
  // An account answer that cannot be read leaves the identity as it was.
  fake.post("/account", {{"glow", true}});
  client.RefreshIdentity();
  ASSERT_TRUE(Eventually([&] { return client.GetIdentity().glow; })) << Seen(client);
  const nlohmann::json unreadable[] = {{{"body", "[false]"}}, {{"body", "<html>"}, {"type", "text/html"}},
                                       {{"status", 503}, {"body", R"({"error": "maintenance"})"}}};
  for (auto answer : unreadable) {
    answer["path"] = "/v1/account";
    fake.answer(answer);
    client.RefreshIdentity();
    // The account's lane answers in order: once this is answered, so is the refresh.
    Completed settled;
    client.SetAvailability("online", settled.done());
    ASSERT_TRUE(settled.result()) << answer;
    EXPECT_TRUE(client.GetIdentity().glow) << answer;
    EXPECT_EQ(client.GetIdentity().gamertag, "Ember Ash") << answer;
  }
}

}  // namespace
}  // namespace rex::system::xam::vastrel
