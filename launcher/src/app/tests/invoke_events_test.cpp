// The event channel as the pages meet it: the real command table driving the
// real client against the loopback service, seen through tolva-invoke.
#include <gtest/gtest.h>

#include <sstream>

#include "disc_image/testing/temp_dir.h"
#include "fake_vastrel/service.h"
#include "host_env/command.h"

namespace tolva::app {
namespace {

using disc_image::fixture::TempDir;
using json = nlohmann::json;
using fake_vastrel::EventScript;
using fake_vastrel::FakeService;

// The "vastrel-events-state" payloads and "vastrel-event" names, in the order the pages got them.
std::vector<std::string> channel_events(const std::string& out) {
  std::vector<std::string> seen;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto j = json::parse(line, nullptr, false);
    // State payloads go in as compact JSON text and events as bare names, so one list keeps the
    // order of both kinds and tests can compare entries as plain strings.
    if (j.value("event", "") == "vastrel-events-state") seen.push_back(j["payload"].dump());
    if (j.value("event", "") == "vastrel-event") seen.push_back(j["payload"]["event"].get<std::string>());
  }
  return seen;
}

struct Ran {
  // The -1 stays when the program could not be run, and is also used when it ended without an exit
  // code, as after a signal.
  int status = -1;
  std::string out, err;
};

// Data and home folders both lie in the test's temporary folder, so a run neither reads nor
// changes the settings of the user who runs the tests.
Ran invoke(const TempDir& dir, const FakeService& service, std::vector<std::string> args) {
  auto out = os::Command(TOLVA_INVOKE)
                 .args(args)
                 .env("XDG_DATA_HOME", (dir / "data").string())
                 .env("HOME", (dir / "home").string())
                 .env("VASTREL_API_URL", service.base())
                 .output();
  // An ASSERT would not compile in a function that returns a value. The default Ran returned below
  // has status -1, so the caller's status check fails too.
  EXPECT_TRUE(out) << out.error();
  if (!out) return {};
  return {out->status.code.value_or(-1), out->out, out->err};
}

const std::string kOpen = "vastrel-events-state={\"connected\":true}";
const std::string kClosed = "vastrel-events-state={\"connected\":false}";

TEST(InvokeEvents, APageHearsAQuietChannelCloseAfterAStop) {
  TempDir dir;
  FakeService service;
  // The stream is held open after its one event, so the close the test waits for comes from
  // vastrel_events_stop and not from the service ending the reply.
  service.events(EventScript::stream({"event: hello\ndata: {}\n\n"}, /*hold=*/true));
  auto ran = invoke(dir, service,
                    {"--timeout", "20", "--until", kOpen, "vastrel_events_start", "--then", "vastrel_events_stop",
                     "--until", kClosed});
  EXPECT_EQ(ran.status, 0) << ran.err;
  auto seen = channel_events(ran.out);
  ASSERT_FALSE(seen.empty()) << ran.out;
  EXPECT_EQ(seen.front(), R"({"connected":true})");
  EXPECT_EQ(seen.back(), R"({"connected":false})");
  service.release();
}

TEST(InvokeEvents, ANewerStartClosesTheOlderChannelForThePages) {
  TempDir dir;
  FakeService service;
  service.events(EventScript::stream({"event: first\ndata: 1\n\n"}, /*hold=*/true));
  service.events(EventScript::stream({"event: second\ndata: 2\n\n"}, /*hold=*/true));
  // The first wait ends on an event of the first channel, so that channel is live when the second
  // start replaces it. The next close is then the first channel's, and the last one follows the
  // stop.
  auto ran = invoke(dir, service,
                    {"--timeout", "20", "--until", "vastrel-event", "vastrel_events_start",  //
                     "--then", "vastrel_events_start", "--until", kClosed,                   // the first closes
                     "--then", "vastrel_server", "--until", "vastrel-event={\"event\":\"second\",\"data\":2}",
                     "--then", "vastrel_events_stop", "--until", kClosed});
  EXPECT_EQ(ran.status, 0) << ran.err;
  auto seen = channel_events(ran.out);
  // Each channel that the pages heard open, they hear close: two of each.
  EXPECT_EQ(std::ranges::count(seen, R"({"connected":true})"), 2) << ran.out;
  EXPECT_EQ(std::ranges::count(seen, R"({"connected":false})"), 2) << ran.out;
  EXPECT_EQ(seen.back(), R"({"connected":false})");
  EXPECT_EQ(std::ranges::count(seen, "second"), 1) << ran.out;
  service.release();
}

}  // namespace
}  // namespace tolva::app
