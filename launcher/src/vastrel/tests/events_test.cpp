/*
 * Tests the events channel in two layers. EventStream turns pieces of text into events, whatever
 * the places where the pieces were cut, and run_event_task opens the channel, relays its events
 * and decides how long to wait before the next try. The task reaches the outside through the
 * callbacks of an EventChannel, so the tests record what it emits, logs and waits for without
 * really sleeping. It runs until its current callback answers false, and each test therefore has
 * to make it stale at some point.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "testing/deadline.h"
#include "vastrel/events.h"
#include "vastrel/tests/helpers.h"

namespace tolva::vastrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Feeds the pieces to one stream in order and joins the results, since a single push may complete
// no event or several.
std::vector<ServiceEvent> push_all(EventStream& s, std::initializer_list<std::string_view> chunks) {
  std::vector<ServiceEvent> out;
  for (auto c : chunks) {
    auto got = s.push(c);
    EXPECT_TRUE(got);
    out.insert(out.end(), got->begin(), got->end());
  }
  return out;
}

// A null pointer stands for data that was not JSON, which the stream reports as a JSON null.
ServiceEvent ev(std::string name, const char* data) {
  return {std::move(name), data ? ordered_json::parse(data) : ordered_json(nullptr)};
}

// A blank line ends an event, and one without data is dropped. Its data lines are joined by a line
// break and then parsed: "1" and "2" make no JSON and give null, while a value split between two
// lines still parses. An event without a name is called "message".
TEST(EventStreamFraming, CutsBlocksIntoEvents) {
  struct Case {
    const char* name;
    std::vector<std::string_view> chunks;
    std::vector<ServiceEvent> want;
  };
  // One CR before a LF belongs to the line end. In the CR CR LF case the line therefore still
  // holds one CR and is not blank, so the event stays open, takes in "data: 2" as well and ends as
  // null. An unfinished block, such as the last "data: 5", gives nothing.
  const Case cases[] = {
      {"data of one line", {"data: [1, 2]\n\n"}, {ev("message", "[1,2]")}},
      {"a trimmed name and data that is not JSON", {"event:  ping  \ndata:hello\n\n"}, {ev("ping", nullptr)}},
      {"two data lines are one text", {"data: 1\ndata: 2\n\n"}, {ev("message", nullptr)}},
      {"lines joined into one value", {"data: {\"a\":\ndata: 1}\n\n"}, {ev("message", R"({"a":1})")}},
      {"only a name and comments", {"event: x\n: comment\n\n"}, {}},
      {"the last name wins, an empty one stays", {"event: a\nevent:\ndata: 3\n\n"}, {ev("", "3")}},
      {"other fields and a bare data", {"id: 7\nretry: 10\ndata\nDATA: 1\nfoo: 2\ndata:  4 \n\n"}, {ev("message", "4")}},
      {"CR LF line ends across chunks", {"event: a\r\ndata: 1\r", "\n\r\n", "data: 2\r\n\r\n"},
       {ev("a", "1"), ev("message", "2")}},
      {"a lone CR is no line end", {"data: 1\rdata: 2\n\n"}, {ev("message", nullptr)}},
      {"CR CR LF is a CR and a line end, whatever the pieces", {"data: 1\n\r", "\r", "\n", "data: 2\n\n"},
       {ev("message", nullptr)}},
      {"a block split over chunks", {"da", "ta: \"x", "y\"\n", "\ndata: 5\n"}, {ev("message", "\"xy\"")}},
      {"several blocks in one chunk", {"data: 1\n\ndata: 2\n\n\n\ndata: 3\n\n"},
       {ev("message", "1"), ev("message", "2"), ev("message", "3")}},
      {"a character cut between chunks", {"data: \"\xc3", "\xa9\"\n\n"}, {ev("message", "\"\xc3\xa9\"")}},
      {"a broken character", {"data: \"\xff\"\n\n"}, {ev("message", "\"\xef\xbf\xbd\"")}},
  };
  for (const auto& c : cases) {
    // A stream keeps its unfinished text between pushes, so each case needs a new one.
    EventStream s;
    std::vector<ServiceEvent> got;
    for (auto chunk : c.chunks) {
      auto part = s.push(chunk);
      ASSERT_TRUE(part) << c.name;
      got.insert(got.end(), part->begin(), part->end());
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(EventStreamFraming, EndsAConnectionWhoseEventNeverEnds) {
  EventStream s;
  std::string big(EventStream::kMaxPending, 'x');
  // Six bytes are already waiting when a piece of kMaxPending bytes arrives with no line end in
  // it, so the total passes the limit and the push fails.
  EXPECT_TRUE(s.push("data: "));
  EXPECT_FALSE(s.push(big));
  EventStream t;
  EXPECT_EQ(push_all(t, {"data: 1\n\n"}).size(), 1u);
}

// An event task against the fake service, with a counter standing for the
// generation and a sleep that only records.
struct Task {
  explicit Task(FakeService& service) : v(client_for(service)) {}
  Vastrel v;
  TestPlayer p;
  // Atomic because a test may change it from one thread while the task reads it on another.
  std::atomic<int> generation{1};
  int mine = 1;
  std::vector<std::pair<std::string, ordered_json>> emitted;
  // How long the task asked to sleep, in order. The sleep itself returns at once.
  std::vector<std::chrono::steady_clock::duration> waits;
  std::vector<std::string> logged;
  // Called after each wait with the number of waits so far, starting at 1. Tests use it to change
  // generation, since otherwise the task would go on trying without end.
  std::function<void(int)> after_wait = [](int) {};

  void run() {
    EventChannel c{.vastrel = v,
                   .player = p.player(),
                   .current = [&] { return generation.load() == mine; },
                   .emit = [&](std::string_view n, const ordered_json& j) { emitted.emplace_back(n, j); },
                   .sleep = [&](auto d) {
                     // Recorded before the hook runs, so the count it receives includes this wait.
                     waits.push_back(d);
                     after_wait(static_cast<int>(waits.size()));
                   },
                   .log = [&](const std::string& line) { logged.push_back(line); }};
    // Runs on the caller's thread and returns once the task is stale, so the records can be read
    // afterwards without a lock.
    run_event_task(c);
  }
};

ordered_json state(bool connected) { return {{"connected", connected}}; }

TEST(EventTask, BacksOffFromTwoSecondsToAMinuteWhileTheChannelDoesNotOpen) {
  FakeService service;
  // One refusal for each of the seven attempts, the last of which is followed by the wait that
  // ends the task.
  for (int i = 0; i < 7; ++i) service.events(EventScript::refusal(503, "down for a while"));
  Task t(service);
  t.after_wait = [&](int n) {
    if (n == 7) t.generation = 2;
  };
  t.run();
  using S = std::chrono::steady_clock::duration;
  // The delay starts at 2 s and doubles with each failure before it is used: 4, 8, 16, 32, then 64
  // cut to 60, where it stays.
  EXPECT_EQ(t.waits, (std::vector<S>{4s, 8s, 16s, 32s, 60s, 60s, 60s}));
  // The channel never opened, so the pages are not told that it closed either.
  EXPECT_TRUE(t.emitted.empty());
  ASSERT_EQ(t.logged.size(), 7u);
  EXPECT_EQ(t.logged[0], "Vastrel's events channel did not open: events down for a while");
  // One sign-in serves every attempt.
  EXPECT_EQ(std::ranges::count(service.paths(), std::string("/v1/auth/session")), 1);
}

// A service's error page may hold terminal codes and line breaks: the log
// gets one line of it, its codes shown as text.
TEST(EventTask, LogsARefusalsBodyOnOneLineWithItsControlCharactersShownAsText) {
  FakeService service;
  service.events(EventScript::refusal(503, "\x1b[31mdown\x1b[0m\n[2027-01-01 00:00:00.000] [error] forged\r\n"));
  Task t(service);
  t.after_wait = [&](int) { t.generation = 2; };
  t.run();
  ASSERT_EQ(t.logged.size(), 1u);
  // The escape character, the line feed and the carriage return each appear as a backslash and
  // letters, so the second half cannot pass for a log entry of its own.
  EXPECT_EQ(t.logged[0],
            "Vastrel's events channel did not open: events \\x1B[31mdown\\x1B[0m\\n"
            "[2027-01-01 00:00:00.000] [error] forged\\r\\n");

}

TEST(EventTask, RelaysEventsAndReopensTwoSecondsAfterTheChannelCloses) {
  FakeService service;
  // The last piece has no blank line after it, so its event is dropped when the channel closes:
  // two events are relayed, not three.
  service.events(EventScript::stream({"data: [1, 2]\n\n", "event:  ping  \ndata:hello\n\n", "data: 3\n"}));
  service.events(EventScript::refusal(500, "no"));
  // Sends a comment and no event. Opening is enough for the pages to hear of it and for the delay
  // to start over.
  service.events(EventScript::stream({": hi\n\n"}));
  Task t(service);
  t.after_wait = [&](int n) {
    if (n == 3) t.generation = 2;
  };
  t.run();
  using S = std::chrono::steady_clock::duration;
  // 2 s after a channel that had opened, 4 s after the refusal, and 2 s again because the third
  // attempt opened.
  EXPECT_EQ(t.waits, (std::vector<S>{2s, 4s, 2s}));
  // The refused attempt leaves no trace between the first false and the second true: a state is
  // emitted when it changes, not at each try.
  std::vector<std::pair<std::string, ordered_json>> want{
      {"vastrel-events-state", state(true)},
      {"vastrel-event", ordered_json::parse(R"({"event":"message","data":[1,2]})")},
      {"vastrel-event", ordered_json::parse(R"({"event":"ping","data":null})")},
      {"vastrel-events-state", state(false)},
      {"vastrel-events-state", state(true)},
      {"vastrel-events-state", state(false)},
  };
  EXPECT_EQ(t.emitted, want);
  auto get = service.last("/v1/events");
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.header("Authorization"), "Bearer " + service.last_token());
  EXPECT_FALSE(get.has_header("User-Agent"));
}

TEST(EventTask, SignsInAgainOnceAfterARefusedToken) {
  FakeService service;
  Task t(service);
  t.v.keep_session(ordered_json{{"token", "stale"}});
  // The service itself turns "stale" down; the fresh session meets this.
  service.events(EventScript::refusal(401, "still who?"));
  t.after_wait = [&](int) { t.generation = 2; };
  t.run();
  // The refused token leads to one sign-in and a second open straight away. That one is refused
  // too, and the task then logs and waits instead of signing in again.
  EXPECT_EQ(service.paths(), (std::vector<std::string>{"/v1/events", "/v1/auth/challenge", "/v1/auth/session",
                                                       "/v1/events"}));
  EXPECT_EQ(service.received()[0].header("Authorization"), "Bearer stale");
  ASSERT_EQ(t.logged.size(), 1u);
  // The refusal's own text, "still who?", does not show up here: a refused token gets a fixed
  // message.
  EXPECT_EQ(t.logged[0], "Vastrel's events channel did not open: events The events channel did not open");
}

TEST(EventTask, ReadsAtMostFourKilobytesOfARefusal) {
  FakeService service;
  // Far longer than the 4,096 bytes that may be read, so the log line shows where the reading
  // stops.
  service.events(EventScript::refusal(502, std::string(100000, 'z')));
  Task t(service);
  t.after_wait = [&](int) { t.generation = 2; };
  t.run();
  ASSERT_EQ(t.logged.size(), 1u);
  EXPECT_EQ(t.logged[0], "Vastrel's events channel did not open: events " + std::string(4096, 'z'));
}

TEST(EventTask, ATaskThatIsNoLongerCurrentStaysSilentAndEnds) {
  FakeService service;
  // Stopped while the channel opens: nothing reaches the pages, no wait.
  Task opening(service);
  // Makes the task stale while its request is being answered: the open succeeds, but by then
  // nobody should hear of it.
  service.on_events([&] { opening.generation = 2; });
  service.events(EventScript::stream({"data: 1\n\n"}));
  opening.run();
  EXPECT_TRUE(opening.emitted.empty());
  EXPECT_TRUE(opening.waits.empty());

  // Stopped before the first open: nothing is sent at all.
  FakeService quiet;
  Task before(quiet);
  before.generation = 5;
  before.run();
  // Not even a sign-in is sent, so the task checks that it is current before its first request.
  EXPECT_TRUE(quiet.received().empty());
  EXPECT_TRUE(before.waits.empty());
}

TEST(EventTask, AStaleTaskLetsGoOfAQuietChannel) {
  FakeService service;
  // The service sends one event and then keeps the connection open in silence, so the task cannot
  // count on more data to wake it.
  service.events(EventScript::stream({"data: 1\n\n"}, /*hold=*/true));
  Task t(service);
  // Guards emitted and relayed, which the task's thread writes while this one waits.
  std::mutex m;
  std::condition_variable cv;
  bool relayed = false;
  std::thread task([&] {
    // Builds its own channel instead of calling run(), because emit has to lock and signal here.
    EventChannel c{.vastrel = t.v,
                   .player = t.p.player(),
                   .current = [&] { return t.generation.load() == 1; },
                   .emit = [&](std::string_view n, const ordered_json& j) {
                     std::lock_guard lock(m);
                     t.emitted.emplace_back(n, j);
                     // The first thing emitted is the connected state, so the name is checked to
                     // wait for the event itself.
                     relayed = relayed || n == "vastrel-event";
                     cv.notify_all();
                   },
                   .sleep = [&](auto d) { t.waits.push_back(d); },
                   .log = [&](const std::string& line) { t.logged.push_back(line); }};
    run_event_task(c);
  });
  // Kept and checked after the join: a failed ASSERT returns from the test, and destroying a
  // thread that has not been joined ends the whole program.
  bool heard = false;
  {
    // The block releases the lock before the join. The task still has to emit its closing state,
    // and would wait for this lock forever if it were held.
    std::unique_lock lock(m);
    heard = cv.wait_for(lock, tolva::testing::Scaled(10s), [&] { return relayed; });
  }
  t.generation = 2;  // a stop while the channel stays quiet
  task.join();       // ends without another chunk from the service
  ASSERT_TRUE(heard) << "waited for the service's event to be relayed; the task emitted " << t.emitted.size()
                     << " and logged " << ::testing::PrintToString(t.logged);
  // The pages that heard it open hear it close, although the task is stale.
  ASSERT_FALSE(t.emitted.empty());
  using Emitted = std::pair<std::string, ordered_json>;
  EXPECT_EQ(t.emitted.front(), Emitted("vastrel-events-state", state(true)));
  // Unlike a task that went stale while opening, this one had announced the channel, so it also
  // has to announce the end.
  EXPECT_EQ(t.emitted.back(), Emitted("vastrel-events-state", state(false)));
  EXPECT_TRUE(t.waits.empty());
  EXPECT_TRUE(t.logged.empty());
  // Comes after the join on purpose: the task had to end while the service was still holding the
  // connection.
  service.release();
}

TEST(EventTask, LogsAMissingClientOrIdentityAndTriesAgain) {
  FakeService service;
  Task t(service);
  Vastrel none(env_of({{"VASTREL_API_URL", service.base()}}), {.clients = false});
  // The identity is loaded before the client is needed, so neither request goes out.
  std::vector<std::string> logged;
  std::vector<std::chrono::steady_clock::duration> waits;
  int generation = 1;
  EventChannel c{.vastrel = none,
                 .player = t.p.player(),
                 .current = [&] { return generation == 1; },
                 .emit = [](std::string_view, const ordered_json&) { FAIL(); },
                 .sleep = [&](auto d) {
                   waits.push_back(d);
                   if (waits.size() == 2) generation = 2;
                 },
                 .log = [&](const std::string& line) { logged.push_back(line); }};
  run_event_task(c);
  // The task tries twice before the second wait makes it stale, and logs the same line each time.
  EXPECT_EQ(logged, (std::vector<std::string>(2, "Vastrel's events channel did not open: network No HTTPS client")));
  // The copied callbacks still refer to the same local variables, so both runs share them. They
  // are reset below, and without generation back at 1 the second run would end at once.
  EventChannel d = c;
  d.player.identity = [] { return Outcome<Identity>(std::unexpected(VastrelError::local("identity", "gone"))); };
  generation = 1;
  waits.clear();
  logged.clear();
  run_event_task(d);
  EXPECT_EQ(logged.front(), "Vastrel's events channel did not open: identity gone");
  EXPECT_TRUE(service.received().empty());
}

}  // namespace
}  // namespace tolva::vastrel
