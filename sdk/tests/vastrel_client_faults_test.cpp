// The game program's Vastrel client against a stand-in service that
// misbehaves: it freezes with its connections open, answers a status that is
// no status, and sends names and notices with control characters.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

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
using Clock = std::chrono::steady_clock;
using tolva::testing::Scaled;
using tolva::testing::WaitUntil;
using tolva::vastrel::testing::FakeVastrel;

class ClientFaults : public ::testing::Test {
 protected:
  ClientOptions Options(const FakeVastrel& fake) {
    EXPECT_TRUE(tolva::vastrel::load_or_create_identity(folder_.path()));
    return {.address = fake.url(), .identity_folder = folder_.path(), .gamertag = "Ember Wren",
            .request_limit = 5s, .first_wait = 50ms, .longest_wait = 200ms};
  }
  tolva::disc_image::fixture::TempDir folder_;
};

TEST(ClientDeadlines, EveryRequestAndTheChannelsQuietFitInTheHold) {
  for (auto hold : {1000ms, 3000ms, 10'000ms, 30'000ms, 600'000ms}) {
    EXPECT_LT(RequestDeadline(hold), hold);
    EXPECT_LT(QuietCheck(hold) + RequestDeadline(hold), hold) << hold.count();
    EXPECT_LE(RequestDeadline(hold), 15s);
  }
  EXPECT_EQ(RequestDeadline(10s), 5s);
  EXPECT_EQ(QuietCheck(10s), 2500ms);
}

// Frozen: the connections stay open and nothing answers. The room is given
// up within the hold and one request's deadline, however quiet the channel.
TEST_F(ClientFaults, GivesUpAHostedRoomWhenTheServiceFreezes) {
  FakeVastrel fake({"--adopt"});
  struct GoOn {
    pid_t pid;
    ~GoOn() { ::kill(pid, SIGCONT); }
  } go_on{fake.pid()};
  auto options = Options(fake);
  options.room_hold = 2s;
  Client client(options);
  ASSERT_TRUE(WaitUntil([&] { return client.LiveSignedIn(); }, 15s)) << Seen(client);
  client.HostGame(tolva::title::kId, 10, PartyType::kJoinable);
  ASSERT_TRUE(WaitUntil([&] { return client.GetStatus().state == State::kConnected; }, 15s)) << Seen(client);
  ASSERT_EQ(::kill(fake.pid(), SIGSTOP), 0);
  const auto frozen = Clock::now();
  ASSERT_TRUE(WaitUntil([&] { return !client.InRoom(); }, 30s)) << "the room was held on" << Seen(client);
  const auto after = Clock::now() - frozen;
  EXPECT_LT(after, options.room_hold + RequestDeadline(options.room_hold) + Scaled(500ms));
  EXPECT_FALSE(client.ServiceReachable());
  EXPECT_TRUE(client.TakeLostRoom());
  // Going on again, the service is heard again.
  ::kill(fake.pid(), SIGCONT);
  client.CheckService();
  ASSERT_TRUE(WaitUntil([&] { return client.LiveSignedIn(); }, 30s)) << Seen(client);
}

// A 200 that is no status (a proxy's page, bytes, a list), like a failed
// status, leaves the service out of reach though its sign-in answered; a
// status that is one brings it back.
TEST_F(ClientFaults, AStatusThatIsNoStatusCountsAsOutOfReach) {
  FakeVastrel fake({"--adopt"});
  Client client(Options(fake));
  ASSERT_TRUE(WaitUntil([&] { return client.LiveSignedIn(); }, 15s)) << Seen(client);
  const nlohmann::json answers[] = {
      {{"body", "<html>"}, {"type", "text/html"}},
      {{"body", "[1]"}},
      {{"body", "\"ok\""}},
      {{"body", ""}},
      {{"status", 502}, {"body", "<html>Bad gateway</html>"}, {"type", "text/html"}},
  };
  for (auto answer : answers) {
    SCOPED_TRACE(answer.dump());
    answer["path"] = "/v1/status";
    answer["times"] = 0;
    fake.answer(answer);
    client.CheckService();
    ASSERT_TRUE(WaitUntil([&] { return !client.ServiceReachable(); }, 15s)) << Seen(client);
    EXPECT_FALSE(client.LiveSignedIn());
    fake.post("/answers/clear");
    client.CheckService();
    ASSERT_TRUE(WaitUntil([&] { return client.ServiceReachable() && client.LiveSignedIn(); }, 15s)) << Seen(client);
  }
}

// Names and notices are taken in as a dialog draws them; an invitation's id
// goes back to the service as it came.
TEST_F(ClientFaults, TakesNamesInOnTheirOneLineAndSendsIdsBackAsTheyCame) {
  FakeVastrel fake({"--adopt"});
  fake.post("/friends", {{"friends", {{{"id", 9}, {"name", "Evil\nName\a#9"}, {"presence", {{"status", "online"}}}}}}});
  Client client(Options(fake));
  ASSERT_TRUE(WaitUntil([&] { return client.Friends().size() == 1 && fake.state()["streams"] == 1; }, 15s))
      << Seen(client);
  EXPECT_EQ(client.Friends()[0].name, "Evil Name\uFFFD#9");
  EXPECT_EQ(client.Friends()[0].gamertag, "Evil Name\uFFFD");
  const nlohmann::json invitation = {{"id", "inv\n1"}, {"from", {{"id", 9}, {"name", "Evil\r\nName\u2028#9"}}}};
  fake.post("/friends", {{"invitations", {invitation}}});
  fake.event("invitation", invitation);
  fake.event("notice", {{"text", "Down\x7Ftonight\u0085soon"}, {"scope", "all"}});
  std::vector<Notice> notices;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (auto& n : client.TakeNotices()) notices.push_back(std::move(n));
        return notices.size() >= 2;
      },
      15s));
  EXPECT_EQ(notices[0].from_name, "Evil  Name #9");
  EXPECT_EQ(notices[0].id, "inv\n1");
  EXPECT_EQ(notices[1].id, "Down\uFFFDtonight soon");
  client.AcceptInvitation("inv\n1", nullptr);
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& r : fake.get("/received"))
          if (r["path"] == "/v1/invitations/room") return r["body"]["id"] == "inv\n1";
        return false;
      },
      15s));
}

// A notice larger than the channel takes is dropped (and logged so); the
// channel opens again and the next notice comes.
TEST_F(ClientFaults, ANoticeTooLargeForTheChannelIsDroppedAndTheNextComes) {
  FakeVastrel fake({"--adopt"});
  Client client(Options(fake));
  ASSERT_TRUE(WaitUntil([&] { return client.LiveSignedIn() && fake.state()["streams"] == 1; }, 15s)) << Seen(client);
  fake.event("notice", {{"text", std::string(1'200'000, 'x')}, {"scope", "all"}});
  // The next one is sent until the channel opened again carries it.
  std::vector<Notice> notices;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (auto& n : client.TakeNotices()) notices.push_back(std::move(n));
        if (notices.empty()) fake.event("notice", {{"text", "After the large one"}, {"scope", "all"}});
        return !notices.empty();
      },
      15s, 250ms))
      << "no notice came after the large one";
  EXPECT_EQ(notices.front().id, "After the large one") << "the large one is not shown";
}

}  // namespace
}  // namespace rex::system::xam::vastrel
