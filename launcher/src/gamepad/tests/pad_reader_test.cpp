// The reader's loop on scripted pads, its thread, and the launcher's window
// and game process as the sending rule sees them.
#include "gamepad/pad_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "gamepad/testing/virtual_pad.h"
#include "process/supervisor.h"
#include "process/tests/fake_game.h"
#include "process/tests/recorder.h"
#include "settings/tests/fixture.h"
#include "shell/headless.h"
#include "testing/deadline.h"

namespace tolva::gamepad {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Events in order, with timeouts between them where the script says so.
class ScriptedSource final : public PadSource {
 public:
  // A step without an event makes one wait report a timeout. The source ends only when no steps
  // are left.
  struct Step {
    std::optional<PadEvent> event;  // none: the wait times out
  };
  explicit ScriptedSource(std::deque<Step> steps, std::vector<std::chrono::milliseconds>* waits = nullptr)
      : steps_(std::move(steps)), waits_(waits) {}
  Wait wait(std::chrono::milliseconds timeout, PadEvent& event) override {
    // Recorded before the script is checked, so the last wait, the one that reports the end, is
    // counted too.
    if (waits_) waits_->push_back(timeout);
    if (steps_.empty()) return Wait::ended;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    if (!step.event) return Wait::timeout;
    // The caller's event is written only on this path; a timeout or the end leaves it as it was.
    event = *step.event;
    return Wait::event;
  }

 private:
  std::deque<Step> steps_;
  std::vector<std::chrono::milliseconds>* waits_;
};

SourceOpener scripted(std::deque<ScriptedSource::Step> steps, std::vector<std::chrono::milliseconds>* waits = nullptr) {
  // The captured script is const inside the lambda, so each opening gets a copy and starts at the
  // first step. Only the pointer to the waits is copied, so that vector must outlive the source.
  return [steps = std::move(steps), waits]() -> std::expected<std::unique_ptr<PadSource>, std::string> {
    return std::make_unique<ScriptedSource>(steps, waits);
  };
}

// Collects what is sent, from any thread.
class Collector final : public Target {
 public:
  // This answer and the next hold the sending rule open for presses as well as releases, so what
  // arrives here depends on the reader alone.
  bool game_running() const override { return false; }
  bool main_focused() const override { return true; }
  void emit(const nlohmann::ordered_json& payload) const override {
    {
      // The lock ends with the inner block, before the notify, so a woken waiter does not run
      // straight into a held mutex.
      std::lock_guard lock(mutex_);
      sent_.push_back(payload.dump());
    }
    changed_.notify_all();
  }
  std::vector<std::string> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // Waits for at least this many messages. The condition is tested under the lock before sleeping,
  // so messages sent before the call count too; false means the time ran out.
  bool wait_for(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, tolva::testing::Scaled(30s), [&] { return sent_.size() >= count; });
  }

 private:
  // The members are mutable because emit is const in the interface and still has to store what it
  // gets.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<std::string> sent_;
};

PadEvent from(PadInfo pad, PadEvent::Kind kind, Button button) {
  PadEvent e;
  e.kind = kind;
  e.pad = std::move(pad);
  e.button = button;
  return e;
}
PadEvent stick_x(PadInfo pad, float value) {
  PadEvent e;
  e.kind = PadEvent::Kind::axis;
  e.pad = std::move(pad);
  e.axis = Axis::left_x;
  e.value = value;
  return e;
}

// The tests compare whole strings, so the key order here has to match the order in which the
// payload is written: action, pressed, family.
std::string json(std::string_view action, bool pressed, std::string_view family) {
  return R"({"action":")" + std::string(action) + R"(","pressed":)" + (pressed ? "true" : "false") +
         R"(,"family":")" + std::string(family) + R"("})";
}

// The tests expect the family playstation for events from kSony and nintendo for those from kPro.
const PadInfo kSony{0x054C, "Wireless Controller"};
const PadInfo kPro{0x0F0D, "HORI Pro Controller"};

TEST(ReadPads, SendsEachEventsActionsWithTheFamilyOfThePadThatSentIt) {
  using K = PadEvent::Kind;
  std::vector<std::chrono::milliseconds> waits;
  Collector target;
  std::vector<std::string> errors;
  // Called directly, with no thread: the call returns once the script has run out, so the results
  // below need no waiting.
  read_pads(scripted({{from(kSony, K::button_down, Button::south)},
                      {std::nullopt},
                      {from(kSony, K::button_up, Button::south)},
                      {from(kPro, K::button_down, Button::back)},  // no action
                      {PadEvent{}},                                // a connection
                      {stick_x(kPro, 0.9f)},
                      {stick_x(kSony, -0.9f)},  // one stick memory for every pad
                      {std::nullopt}},
                     &waits),
            target, [&](std::string_view line) { errors.emplace_back(line); });
  // The stick at 0.9 on kPro presses right. At -0.9 on kSony the same memory first releases right
  // and then presses left, both under playstation, the family of the pad that moved last. The back
  // button and the connection add nothing.
  EXPECT_EQ(target.sent(), (std::vector<std::string>{
                               json("confirm", true, "playstation"),
                               json("confirm", false, "playstation"),
                               json("right", true, "nintendo"),
                               json("right", false, "playstation"),
                               json("left", true, "playstation"),
                           }));
  EXPECT_TRUE(errors.empty());
  // Eight steps, plus the wait that finds the script empty. Each one must use the same time limit,
  // whatever the step before it brought.
  ASSERT_EQ(waits.size(), 9u);
  for (auto w : waits) EXPECT_EQ(w, kWait);
}

TEST(ReadPads, ALibraryThatCannotOpenIsReportedAndTheReaderEnds) {
  Collector target;
  std::vector<std::string> errors;
  // The opener fails before there is any source to read. That read_pads returns here shows that it
  // does not try again for ever.
  read_pads([]() -> std::expected<std::unique_ptr<PadSource>, std::string> { return std::unexpected("no udev"); },
            target, [&](std::string_view line) { errors.emplace_back(line); });
  EXPECT_EQ(errors, (std::vector<std::string>{"Controllers are not available: no udev"}));
  EXPECT_TRUE(target.sent().empty());
}

TEST(PadReader, StartReturnsAtOnceAndTheThreadSendsTheEvents) {
  using K = PadEvent::Kind;
  auto target = std::make_shared<Collector>();
  ASSERT_TRUE(pad_reader::start(target,
                                scripted({{from(kPro, K::button_down, Button::right_shoulder)},
                                          {from(kPro, K::button_up, Button::right_shoulder)}}),
                                [](std::string_view) {}));
  // The events are sent on the reader's thread, so the test has to wait for both messages before
  // it compares them.
  ASSERT_TRUE(target->wait_for(2));
  EXPECT_EQ(target->sent(), (std::vector<std::string>{json("next", true, "nintendo"), json("next", false, "nintendo")}));
}

// A source that never ends, as the real pads: the stop still ends its
// reader, and the thread is gone (the source closed on it) when stop returns.
TEST(PadReader, StopEndsAReaderWhoseSourceNeverEndsAndWaitsForItsThread) {
  struct Endless final : PadSource {
    // Both flags belong to the test body and are held by reference, so they must still exist when
    // the reader's thread destroys the source.
    std::atomic<bool>& waited;
    std::atomic<bool>& closed;
    Endless(std::atomic<bool>& w, std::atomic<bool>& c) : waited(w), closed(c) {}
    ~Endless() override { closed = true; }
    Wait wait(std::chrono::milliseconds timeout, PadEvent&) override {
      // Sleeping for the whole limit keeps the reader's loop from spinning, and returning
      // afterwards gives the loop its chance to notice a stop.
      std::this_thread::sleep_for(timeout);
      // Set after the sleep, so true means that one full wait has passed.
      waited = true;
      return Wait::timeout;
    }
  };
  std::atomic<bool> waited{false}, closed{false};
  auto target = std::make_shared<Collector>();
  ASSERT_TRUE(pad_reader::start(
      target,
      [&]() -> std::expected<std::unique_ptr<PadSource>, std::string> {
        return std::make_unique<Endless>(waited, closed);
      },
      [](std::string_view line) { ADD_FAILURE() << line; }));
  // The stop is meant to meet a reader already in its loop, not one that has yet to open its
  // source.
  ASSERT_TRUE(tolva::testing::WaitUntil([&] { return waited.load(); }, 30s)) << "the reader never waited for an event";
  pad_reader::stop();
  // Checked without waiting: the source's destructor must already have run by the time stop
  // returns.
  EXPECT_TRUE(closed);
}

// SDL's own pads through one reader for the test program (two would share
// SDL's queue); it stays on until the program ends, which must still end.
const Collector& sdl_reader() {
  // A static local is set up once, on the first call; later calls get the same collector and start
  // no second reader. The static pointer also keeps the returned reference valid.
  static const auto target = [] {
    auto target = std::make_shared<Collector>();
    EXPECT_TRUE(pad_reader::start(target, open_sdl, [](std::string_view line) { ADD_FAILURE() << line; }));
    return target;
  }();
  return *target;
}

TEST(PadReader, APadThatGoesAwayLeavesTheReaderReadingTheNextOne) {
  const Collector& target = sdl_reader();
  // The collector outlives a single test, so counts are taken from what it already holds rather
  // than from zero.
  const std::size_t before = target.sent().size();
  {
    auto pad = VirtualPad::attach(kSony.vendor, kSony.name, 30s);
    ASSERT_TRUE(pad) << pad.error();
    // The press waits until the pad is reported open, so that it is not made before there is a
    // reader for it.
    ASSERT_TRUE(pad->wait_opened(30s));
    ASSERT_TRUE(pad->set(Button::south, true));
    // Each change is waited for before the next is made, which fixes the order of the four
    // messages.
    ASSERT_TRUE(target.wait_for(before + 1));
    ASSERT_TRUE(pad->set(Button::south, false));
    ASSERT_TRUE(target.wait_for(before + 2));
  }  // unplugged
  auto next = VirtualPad::attach(kPro.vendor, kPro.name, 30s);
  ASSERT_TRUE(next) << next.error();
  ASSERT_TRUE(next->wait_opened(30s));
  ASSERT_TRUE(next->set(Button::east, true));
  ASSERT_TRUE(target.wait_for(before + 3));
  ASSERT_TRUE(next->set(Button::east, false));
  ASSERT_TRUE(target.wait_for(before + 4));
  const auto sent = target.sent();
  EXPECT_EQ(std::vector<std::string>(sent.begin() + before, sent.end()),
            (std::vector<std::string>{json("confirm", true, "playstation"), json("confirm", false, "playstation"),
                                      json("back", true, "nintendo"), json("back", false, "nintendo")}));
}

// A listening socket at `path`, as a session bus leaves it.
void listen_at(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison leaves room for the closing zero that strcpy writes after the path.
  ASSERT_LT(path.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, path.c_str());
  // Binding is what creates the socket file. The file stays in the folder after the descriptor is
  // closed, so the test need not keep the socket open.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
}

TEST(SessionBus, FoundByTheAddressOrTheRuntimeFoldersSocketOnly) {
  settings::testing::TempDir with_socket, with_file, without;
  listen_at(with_socket / "bus");
  std::ofstream(with_file / "bus").put('\n');
  struct Case {
    const char* address;
    std::string runtime_dir;
    bool findable;
  };
  // An address that is set decides alone, even when it is an empty string. Only a null address
  // leads to the runtime folder, where the entry named bus must be a socket: a plain file of that
  // name, an empty folder, a missing folder and no folder at all each give false.
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", "", true},
      {"", "", true},  // the caller's own "no bus", which starts none
      {nullptr, with_socket.path().string(), true},
      {nullptr, with_file.path().string(), false},
      {nullptr, without.path().string(), false},
      {nullptr, (without / "gone").string(), false},
      {nullptr, "", false},
  };
  // An empty runtime_dir in the table stands for an unset variable and is passed as null.
  for (const auto& c : cases)
    EXPECT_EQ(session_bus_findable(c.address, c.runtime_dir.empty() ? nullptr : c.runtime_dir.c_str()), c.findable)
        << (c.address ? c.address : "(no address)") << ", " << c.runtime_dir;
}

shell::Context context_with_main() {
  shell::Context c;
  c.package = shell::PackageInfo{"Tolva Launcher", "0.6.14", *shell::parse_version("0.6.14"),
                                 "com.dunmere3tolva.launcher", "", "tolva-launcher"};
  shell::WindowOptions main;
  main.label = "main";
  // The label is how the tests, and the focus rule, find this window.
  c.windows.push_back(main);
  return c;
}

// Keeps the payloads sent under kEvent, in order, and passes over whatever else the shell has
// emitted.
std::vector<std::string> pad_events(const shell::HeadlessShell& shell) {
  std::vector<std::string> out;
  for (const auto& [name, payload] : shell.events())
    if (name == kEvent) out.push_back(payload.dump());
  return out;
}

const Pair kPress{"confirm", true};
const Pair kRelease{"confirm", false};

TEST(ShellTarget, PressesNeedTheFocusOfMainAndReleasesDoNot) {
  shell::HeadlessShell shell(shell::Builder{}, context_with_main());
  ASSERT_TRUE(shell.setup_result());
  auto target = shell_target(shell.app());
  EXPECT_FALSE(target->game_running());  // no game process kept

  // The last argument is the focus: it is the only one that differs from the second call below.
  shell.set_window_state("main", false, false);
  // Without the focus the press is dropped and the release still goes out, so a button held while
  // the focus moves away does not stay pressed in the page.
  send(*target, Family::xbox, std::vector{kPress, kRelease});
  shell.set_window_state("main", false, true);
  send(*target, Family::xbox, std::vector{kPress});
  // Headless pages get JSON as nlohmann writes it, keys sorted.
  EXPECT_EQ(pad_events(shell), (std::vector<std::string>{
                                   R"({"action":"confirm","pressed":false,"family":"xbox"})",
                                   R"({"action":"confirm","pressed":true,"family":"xbox"})",
                               }));
}

TEST(ShellTarget, AShellWithoutTheMainWindowGetsReleasesOnly) {
  shell::Context context = context_with_main();
  // With no window labelled main there is nothing that could have the focus, so the target must
  // answer false and let only releases through.
  context.windows.clear();
  shell::HeadlessShell shell(shell::Builder{}, std::move(context));
  auto target = shell_target(shell.app());
  EXPECT_FALSE(target->main_focused());
  send(*target, Family::generic, std::vector{kPress, kRelease});
  EXPECT_EQ(pad_events(shell), (std::vector<std::string>{R"({"action":"confirm","pressed":false,"family":"generic"})"}));
}

TEST(ShellTarget, WhileTheGameRunsOnlyReleasesGoOut) {
  settings::testing::TempDir dir;
  // The folder gets a small script named tolva in place of the game. It loops until the stop file
  // appears, so the test decides when the game ends.
  const auto runtime = dir / "runtime";
  const auto stop = dir / "stop";
  // It also ends once the test's folder is gone, on every way out of the test.
  tolva::testing::write_program(runtime / "tolva", "while [ ! -e '" + stop.string() + "' ]; do [ -d '" +
                                                       dir.path().string() + "' ] || exit 1; sleep 0.02; done");

  auto process = std::make_shared<runtime::GameProcess>();
  shell::Builder builder;
  // The shell and the test share one process object, so the game launched below is the one the
  // target finds through the app.
  builder.manage(process);
  shell::HeadlessShell shell(std::move(builder), context_with_main());
  // Main has the focus throughout, so the running game is the only reason left for a press to be
  // held back.
  shell.set_window_state("main", false, true);
  auto target = shell_target(shell.app());

  auto events = std::make_shared<runtime::testing::Recorder>();
  ASSERT_TRUE(process->launch_with(events, {runtime, dir / "saves", dir / "cache", std::nullopt}, {}, {}));
  EXPECT_TRUE(target->game_running());
  send(*target, Family::xbox, std::vector{kPress, kRelease});
  EXPECT_EQ(pad_events(shell), (std::vector<std::string>{R"({"action":"confirm","pressed":false,"family":"xbox"})"}));

  // Creating this file ends the script's loop.
  std::ofstream(stop).put('\n');
  // The end of the process is noticed some time after the file appears, so the exit has to be
  // recorded before the target is asked again.
  ASSERT_TRUE(events->log.wait_for_exit());
  EXPECT_FALSE(target->game_running());
  send(*target, Family::xbox, std::vector{kPress});
  // The release sent during the game and the press sent after it make two.
  EXPECT_EQ(pad_events(shell).size(), 2u);
}

}  // namespace
}  // namespace tolva::gamepad
