// The stand-in service program as the launcher's client meets it: a sign-in
// with the installation's key, the account, the event channel carrying what
// the control pushes, and the service going away and coming back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "testing/deadline.h"
#include "vastrel/events.h"
#include "vastrel/tests/fake_vastrel.h"
#include "vastrel/tests/helpers.h"

namespace tolva::vastrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Walks a key from unknown to signed in: refused at first, then linked with the emailed code, then
// accepted by a plain sign-in.
TEST(FakeVastrelProgram, LinksAKeyByAnEmailCodeThenSignsItIn) {
  FakeVastrel fake;
  Vastrel v(env_of({{"VASTREL_API_URL", fake.url()}}));
  TestPlayer p;
  // An unknown key is no account's.
  auto refused = v.sign_in(p.identity(), "Ash");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, "no_account");

  ASSERT_TRUE(v.post("/v1/account/code", {{"purpose", "create"}, {"email", "ash@example.org"}}, std::nullopt));
  auto body = v.proof(p.identity()).value();
  body.update({{"purpose", "create"}, {"email", "ash@example.org"}, {"code", "000000"}, {"gamertag", "Ash"}});
  auto wrong = v.post("/v1/account/verify", body, std::nullopt);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().error, "bad_code");
  // A fresh proof is needed even though only the code was wrong: FakeService::proven() drops a
  // challenge once its signature holds, so the first body could not be sent again.
  body = v.proof(p.identity()).value();
  body.update({{"purpose", "create"}, {"email", "ash@example.org"}, {"code", fake.code()}, {"gamertag", "Ash"}});
  auto made = v.post("/v1/account/verify", body, std::nullopt);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(v.keep_session(*made).email_verified, false);

  auto session = v.sign_in(p.identity(), "Ash");
  ASSERT_TRUE(session) << session.error().message;
  auto account = vastrel_account_request(v, p.player(), "/v1/account", json::object());
  ASSERT_TRUE(account);
  EXPECT_EQ((*account)["email"], "ash@example.org");
  ASSERT_EQ((*account)["devices"].size(), 2u);
  EXPECT_EQ((*account)["devices"][0]["public_key"], fake.key());
  EXPECT_EQ((*account)["devices"][1]["current"], true);
}

// The stand-in names the game as the launcher's registry does: the title id is the registry's, not its own.
TEST(FakeVastrelProgram, NamesTheGameByTheRegistrysTitleId) {
  // The process id in the name keeps test runs going on at the same time from sharing a file.
  const auto versions = std::filesystem::temp_directory_path() / ("fake-vastrel-" + std::to_string(getpid()) + ".toml");
  {
    // The inner scope closes the stream, so the text is on disk before the program starts and
    // reads it.
    std::ofstream out(versions);
    out << "title_id = \"5a10c0de\"\n";
  }
  FakeVastrel fake({"--adopt", "--versions", versions.string()});
  std::filesystem::remove(versions);
  Vastrel v(env_of({{"VASTREL_API_URL", fake.url()}}));
  TestPlayer p;
  auto session = v.sign_in(p.identity(), "Ash");
  ASSERT_TRUE(session) << session.error().message;
  auto account = vastrel_account_request(v, p.player(), "/v1/account", json::object());
  ASSERT_TRUE(account);
  // Without this check an empty list would let the loop below pass having compared nothing. The id
  // is written in lower case above and expected in upper case.
  ASSERT_FALSE((*account)["devices"].empty());
  for (const auto& device : (*account)["devices"]) EXPECT_EQ(device["title_id"], "5A10C0DE") << device;
}

TEST(FakeVastrelProgram, CarriesPushedEventsAndGoesAwayAndComesBack) {
  FakeVastrel fake({"--adopt"});
  Vastrel v(env_of({{"VASTREL_API_URL", fake.url()}}));
  TestPlayer p;
  std::mutex m;
  std::string got;
  bool opened = false;
  std::atomic<bool> going = true;
  // open_events blocks while the channel is open, so it needs its own thread. The callbacks there
  // and the checks here share got and opened under m.
  std::thread reader([&] {
    auto ended = open_events(
        v, p.identity(), "Ash",
        [&] {
          std::lock_guard l(m);
          opened = true;
          return true;
        },
        [&](std::string_view chunk) {
          std::lock_guard l(m);
          got += chunk;
          return true;
        },
        [&] { return going.load(); });
    EXPECT_TRUE(ended) << ended.error().message;
  });
  // An event reaches only channels already open, so the push has to wait until the service counts
  // this one.
  const bool streaming = tolva::testing::WaitUntil([&] { return fake.state()["streams"] == 1; }, 20s);
  // A failed ASSERT returns from the test, and destroying a thread not yet joined would end the
  // whole process.
  if (!streaming) {  // the reader ends before the test does
    going = false;
    fake.away();
    reader.join();
  }
  ASSERT_TRUE(streaming) << "waited for the event channel; the service last counted " << fake.state()["streams"];
  fake.event("presence", {{"id", 4}, {"presence", {{"status", "playing"}}}});
  // The text may arrive in pieces, so this waits for the blank line that closes an event block. A
  // timeout is not checked here, as the comparison below then fails and prints what came.
  tolva::testing::WaitUntil([&] {
    std::lock_guard l(m);
    return got.find("\n\n") != std::string::npos;
  }, 10s);
  {
    // The lock must be let go before the join below, or a reader waiting for m in a callback would
    // never finish.
    std::lock_guard l(m);
    EXPECT_TRUE(opened);
    EXPECT_NE(got.find("event: presence\ndata: {\"id\":4,\"presence\":{\"status\":\"playing\"}}\n\n"), std::string::npos) << got;
  }

  // Away: the open channel ends and requests find no service.
  fake.away();
  // going is still true, so it is the service closing the channel that ends the reader, and
  // open_events must report that as a normal end.
  reader.join();
  auto gone = v.post("/v1/status", json::object(), std::nullopt);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().error, "network");
  // The service returns on the same port, so the client built at the start works on without a new
  // address.
  fake.back();
  auto status = v.post("/v1/status", json::object(), std::nullopt);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ((*status)["email_codes"], true);
}

TEST(FakeVastrelProgram, GivesTheScriptedBadAnswers) {
  FakeVastrel fake({"--adopt"});
  Vastrel v(env_of({{"VASTREL_API_URL", fake.url()}}));
  // The three answers queue up for one path and are given in this order, one to each request
  // below.
  fake.answer({{"path", "/v1/status"}, {"status", 302}, {"location", "http://elsewhere.invalid/v1/status"}});
  // 3 << 20 is 3,145,728 bytes, or 3 MiB.
  fake.answer({{"path", "/v1/status"}, {"huge", 3 << 20}});
  fake.answer({{"path", "/v1/status"}, {"body", {{"email_codes", "yes"}}}});
  auto moved = v.post("/v1/status", json::object(), std::nullopt);
  ASSERT_FALSE(moved);
  // The client hands back the redirect as an error with its status instead of following it.
  EXPECT_EQ(moved.error().status, 302);
  auto huge = v.post("/v1/status", json::object(), std::nullopt);
  ASSERT_TRUE(huge);  // not JSON: null
  EXPECT_TRUE(huge->is_null());
  auto typed = v.post("/v1/status", json::object(), std::nullopt);
  ASSERT_TRUE(typed);
  // The answer holds text where a boolean belongs, and status_from still gives true.
  EXPECT_EQ(status_from(*typed).email_codes, true);
  // Three calls made exactly three requests, so no bad answer led to a retry.
  EXPECT_EQ(fake.paths(), (std::vector<std::string>{"/v1/status", "/v1/status", "/v1/status"}));
}

}  // namespace
}  // namespace tolva::vastrel
