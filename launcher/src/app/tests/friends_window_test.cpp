// The friends panel and the service's notices in the real launcher window,
// against the loopback stand-in for the service: a friend's room shows and
// Join starts the game program with its code; the service's events move the
// lists; a notice the event channel announces shows, and its link opens
// through the desktop's default handler.
#include <gtest/gtest.h>

#include <httplib.h>

#include <fstream>
#include <sstream>

#include "app/tests/window_driver.h"

namespace tolva {
namespace {
using namespace window_test;

// A file that does not exist gives an empty text, not an error. wait_call relies on this, since
// the calls file appears only with the first call.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is closed before its mode changes and before anything can
// run it; Linux refuses to execute a file that is still open for writing.
void write_program(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

// The stand-in service, started for one test and ended with it.
class FakeService {
 public:
  // Starts the program and reads the one JSON line it prints first: "url" is the address for the
  // launcher, "control" the one for the test. A constructor cannot return an error, so a failure
  // is recorded and url stays empty, which each test checks before it goes on.
  FakeService() {
    auto child = os::Command(TOLVA_FAKE_VASTREL).arg("--adopt").stdin_to(os::Stdio::null)
                     .stdout_to(os::Stdio::pipe).stderr_to(os::Stdio::inherit).spawn();
    if (!child) {
      ADD_FAILURE() << child.error();
      return;
    }
    child_.emplace(std::move(*child));
    // Read byte by byte up to the newline, because waiting for more would block while the service
    // runs on. If the program ends early, the line stays short and does not parse as an object.
    std::string line;
    char c;
    while (::read(child_->stdout_fd(), &c, 1) == 1 && c != '\n') line += c;
    auto started = json::parse(line, nullptr, false);
    if (!started.is_object()) {
      ADD_FAILURE() << "the stand-in service said: " << line;
      return;
    }
    url = started.value("url", "");
    control_ = started.value("control", "");
  }
  ~FakeService() {
    if (!child_) return;
    // Wait follows kill so that the ended process is reaped and does not stay behind as a zombie.
    child_->kill();
    (void)child_->wait();
  }
  // One request of the control; its answer's status.
  int tell(const std::string& path, const json& body = json::object()) {
    httplib::Client client(control_);
    auto answer = client.Post(path, body.dump(), "application/json");
    // 0 stands for no answer at all. It is no HTTP status, so the callers' comparison with 200
    // fails as it should.
    return answer ? answer->status : 0;
  }

  std::string url;

 private:
  std::optional<os::Child> child_;
  std::string control_;
};

struct World {
  fs::path game, saves, bin, calls;
};

// The launcher's world for these tests: the service's address, a fixture game,
// a runtime build whose game program writes down its arguments, and a desktop
// whose default handler for https links is a stand-in xdg-open that writes
// down what it is given.
World prepare(const fs::path& home, const std::string& service) {
  World w{home / "game", home / "saves", home / "bin", home / "calls"};
  setenv("VASTREL_API_URL", service.c_str(), 1);
  unsetenv("TOLVA_KIT");
  fs::create_directories(home / "build");
  // The script writes down all its arguments first and only then chooses: a run with
  // --user_data_root= lasts two seconds, as a game being played, --list_gpus fails with status 1,
  // and other runs end at once with 0.
  write_program(home / "build" / "tolva",
                "#!/bin/sh\nprintf 'game %s\\n' \"$*\" >> '" + w.calls.string() +
                    "'\ncase \"$*\" in *--user_data_root=*) sleep 2;; *--list_gpus*) exit 1;; esac\n");
  setenv("TOLVA_RUNTIME_BUILD", (home / "build").c_str(), 1);
  fs::create_directories(w.bin);
  // Writes down its first argument and opens nothing, so a link shows up in the calls file as
  // "open " and its address.
  write_program(w.bin / "xdg-open", "#!/bin/sh\nprintf 'open %s\\n' \"$1\" >> '" + w.calls.string() + "'\n");
  // getenv gives null for a variable that is not set, and a std::string must not be built from
  // null.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  // The test's folder stands first, so its xdg-open is found before the system's. The old path has
  // to stay, since the game script still looks up `sleep` there.
  setenv("PATH", (w.bin.string() + ":" + path).c_str(), 1);
  const fs::path applications = home / "XDG_DATA_HOME" / "applications";
  fs::create_directories(applications);
  std::ofstream(applications / "tolva-test-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=xdg-open %u\n"
         "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;\n";
  // The desktop's rules allow this list in the configuration folder and, as an older place, beside
  // the .desktop files. Both name the same handler, so it does not matter which one is read.
  for (const fs::path& folder : {home / "XDG_CONFIG_HOME", applications})
    std::ofstream(folder / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=tolva-test-browser.desktop\n"
           "x-scheme-handler/mailto=tolva-test-browser.desktop\n";
  auto made = os::Command(TOLVA_FIXTURE_XEX).arg(w.game.string()).output();
  // EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. The test runs on, with the cause recorded here.
  EXPECT_TRUE(made && made->status.success()) << (made ? made->err : made.error());
  return w;
}

// Waits until the calls file holds a line that begins with `start` and holds
// `part`; that line.
std::string wait_call(const fs::path& calls, const std::string& start, const std::string& part,
                      Clock::duration limit) {
  // Reads the whole file again every 100 ms, so a line written before this call counts as well. To
  // wait for a second run, the caller must pass a part that only that run holds, as the test below
  // does with its join codes.
  for (auto deadline = Clock::now() + tolva::testing::Scaled(limit); Clock::now() < deadline;
       std::this_thread::sleep_for(100ms)) {
    std::istringstream lines(read_file(calls));
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with(start) && line.find(part) != std::string::npos) return line;
  }
  // Records the failure with all calls so far; the empty string returned next makes the caller's
  // own comparison fail too.
  ADD_FAILURE() << "no call " << start << "… " << part << " came; the calls were:\n" << read_file(calls);
  return "";
}

// A JavaScript expression, not a bare selector, so that the test can append `.scrollIntoView(...)`
// or `.querySelector(...)` to it.
constexpr const char* kFriendRow = "document.querySelector('.friend[data-friend=\"2\"]')";

// Goes through one session in order: the first lists, a changed list, a presence event, a join
// through a friend's room and a join through an invitation. Later steps build on earlier ones, as
// friend 9 must be in the list before its presence can change.
TEST(FriendsWindow, AFriendsRoomShowsAndJoinStartsTheGameWithItsCode) {
  // Declared outside the callbacks, so the service runs before the launcher is prepared and until
  // the window is done.
  FakeService service;
  ASSERT_FALSE(service.url.empty());
  // Filled in by the first callback and read by the second; both hold it by reference.
  World world;
  run_launcher_window(
      "tolva-friends-window", [&](const fs::path& home) { world = prepare(home, service.url); },
      [&](shell::App app, const fs::path&, pid_t&) {
        Driver page(app);
        const fs::path artifacts = TOLVA_TEST_ARTIFACTS;
        fs::create_directories(artifacts);
        const std::string window =
            open_launcher(page, {{"gameFolder", world.game.string()}, {"savesFolder", world.saves.string()},
                                 {"fullscreen", false}, {"minimizeWhilePlaying", false}, {"account", "vastrel"},
                                 {"userName", "Tester"}});
        // A fatal assertion returns from this lambda only, not from the test around it.
        ASSERT_FALSE(window.empty());

        // Signed in with this computer's key, the panel shows the service's lists.
        auto row = page.poll(std::string("const r = ") + kFriendRow + R"(;
            return r && {text: r.innerText, join: Boolean(r.querySelector("button[data-rune=rooms]")),
                         count: document.getElementById("friends-count").textContent})",
                             [](const json& v) { return v.is_object() && v["join"] == true; }, 45s);
        // The poll waits for the row's Join button, not just for the row, so the text below is
        // read in a state where the room is known.
        ASSERT_TRUE(row.is_object() && row["join"] == true) << row.dump();
        EXPECT_NE(row["text"].get<std::string>().find("★ Brannoc#2210"), std::string::npos) << row.dump();
        EXPECT_NE(row["text"].get<std::string>().find("Playing Dunmere 3 · room open"), std::string::npos) << row.dump();
        EXPECT_EQ(row["count"], "3 online");
        auto pill = page.poll(R"(const r = document.querySelector('.friend[data-friend="3"] .friend-pill');
                                 return r ? r.textContent : "")",
                              [](const json& v) { return v == "Invite only"; }, 5s);
        EXPECT_EQ(pill, "Invite only");

        // The service's events move the lists: a friend comes online, a markup name stays text.
        EXPECT_EQ(service.tell("/friends", {{"friends",
                                             {{{"id", 2}, {"name", "Brannoc#2210"}, {"favourite", true},
                                               {"presence", {{"status", "playing"}, {"party", "joinable"}}}},
                                              {{"id", 3}, {"name", "Ysolde#0381"}, {"favourite", false},
                                               {"presence", {{"status", "playing"}, {"party", "invite_only"}}}},
                                              {{"id", 9}, {"name", "<img src=x onerror=alert(1)>#9"},
                                               {"favourite", false}, {"presence", {{"status", "offline"}}}}}}}),
                  200);
        // The event carries no data, so friend 9 can reach the page only through the list posted
        // above. That list must therefore be in place before the event is sent.
        EXPECT_EQ(service.tell("/event", {{"event", "friends_changed"}, {"data", json::object()}}), 200);
        auto marked = page.poll(R"(const r = document.querySelector('.friend[data-friend="9"]');
                                   return r ? {name: r.querySelector("b").textContent,
                                               images: document.querySelectorAll("#friends-body img").length} : null)",
                                [](const json& v) { return v.is_object(); }, 20s);
        // The name must come back letter for letter. Had it been inserted as HTML, the tag would
        // have become an image: the text would read "#9" and the count would be 1.
        EXPECT_EQ(marked, json({{"name", "<img src=x onerror=alert(1)>#9"}, {"images", 0}}));
        // Here the event itself carries the change. The list posted before still says "offline"
        // for friend 9, so an "online" light can only come from this data.
        EXPECT_EQ(service.tell("/event", {{"event", "presence"},
                                          {"data", {{"id", 9}, {"presence", {{"status", "online"}}}}}}),
                  200);
        auto came = page.poll(R"(const a = document.querySelector('.friend[data-friend="9"] .friend-avatar');
                                 return {light: a?.dataset.light, toast: document.getElementById("toast").textContent})",
                              [](const json& v) { return v["light"] == "online"; }, 20s);
        EXPECT_EQ(came["light"], "online") << came.dump();
        // The toast shows the same name and must keep its markup as text too; as HTML it would
        // read "#9 is online".
        EXPECT_EQ(came["toast"], "<img src=x onerror=alert(1)>#9 is online") << came.dump();

        // Run for its effect alone, hence the condition that accepts any value. The row is brought
        // into the middle of the view before the picture and the click.
        page.poll(std::string(kFriendRow) + ".scrollIntoView({block: 'center'}); return true",
                  [](const json&) { return true; }, 5s);
        page.settle();
        page.photograph(window, artifacts / "friends-panel.png");

        // Join asks the service for the room and starts the game to play (with the
        // saves folder; other runs only export achievements or list cards) with its code.
        page.click_at(window, std::string(kFriendRow) + ".querySelector('button[data-rune=rooms]')");
        // The script writes its line before it sleeps, so this returns while the fixture game is
        // still running.
        const std::string started = wait_call(world.calls, "game ", "--user_data_root=", 90s);
        EXPECT_NE(started.find("--vastrel_join_code=QX7M-4KD2"), std::string::npos)
            << "the game started with: " << started << "\n" << read_file(world.calls);
        // The label reads "Play" again once the two-second run has ended. The second join below
        // needs that, as it starts the game anew.
        auto button = page.poll(R"(return document.querySelector("#launch .btn-launch-label").textContent)",
                                [](const json& v) { return v == "Play"; }, 30s);
        EXPECT_EQ(button, "Play") << "the game did not end";

        // An invitation the channel brings shows at once, and its Join starts the game with its room.
        EXPECT_EQ(service.tell("/friends", {{"invitations",
                                             {{{"id", "inv7"}, {"from", {{"id", 3}, {"name", "Ysolde#0381"}}},
                                               {"title_id", "4D5309D4"}, {"expires_at", "2099-01-01T00:00:00Z"},
                                               {"code", "INVT-7Q2M"}}}}}),
                  200);
        // The event names the invitation and its sender but not the code. The code stands only in
        // the invitation posted above, so a game started with it shows that the launcher took it
        // from there.
        EXPECT_EQ(service.tell("/event", {{"event", "invitation"},
                                          {"data", {{"id", "inv7"}, {"from", {{"id", 3}, {"name", "Ysolde#0381"}}}}}}),
                  200);
        auto invited = page.poll(R"(const b = [...document.querySelectorAll("#friends-body .friend-row b")]
                                        .find((e) => e.textContent.includes("invites you"));
                                    return b ? {row: b.textContent, toast: document.getElementById("toast").textContent} : null)",
                                 [](const json& v) { return v.is_object(); }, 20s);
        EXPECT_EQ(invited, json({{"row", "Ysolde#0381 invites you to their room"},
                                 {"toast", "Ysolde#0381 invites you to their room"}}));
        // The row is found by its words, not by the name alone, since Ysolde#0381 also stands in
        // the friends list posted before.
        page.click_at(window, R"([...document.querySelectorAll("#friends-body .friend-row")]
                                   .find((r) => r.textContent.includes("invites you")).querySelector("button[data-rune=rooms]"))");
        // wait_call gives an empty string when time runs out. Looking for the second code keeps
        // the line of the first run, still in the file, from matching.
        EXPECT_NE(wait_call(world.calls, "game ", "--vastrel_join_code=INVT-7Q2M", 60s), "") << read_file(world.calls);
        // Lets the second run end before the window goes; the label itself is not checked again.
        page.poll(R"(return document.querySelector("#launch .btn-launch-label").textContent)",
                  [](const json& v) { return v == "Play"; }, 30s);
      },
      240s);
}

// Follows one notice from the service to the page and its link from the page to the desktop. The
// notice holds a script and an onclick handler on purpose, so the test shows both what is kept of
// its HTML and what is dropped.
TEST(FriendsWindow, ANoticeTheChannelAnnouncesShowsAndItsLinkOpensOutside) {
  FakeService service;
  ASSERT_FALSE(service.url.empty());
  World world;
  run_launcher_window(
      "tolva-notice-window", [&](const fs::path& home) { world = prepare(home, service.url); },
      [&](shell::App app, const fs::path&, pid_t&) {
        Driver page(app);
        const fs::path artifacts = TOLVA_TEST_ARTIFACTS;
        fs::create_directories(artifacts);
        // No game or saves folder is given, as this test starts no game.
        const std::string window = open_launcher(page, {{"account", "vastrel"}, {"userName", "Tester"}});
        ASSERT_FALSE(window.empty());
        auto online = page.poll(R"(return document.getElementById("vastrel-state-text").textContent)",
                                [](const json& v) { return v == "Online"; }, 45s);
        ASSERT_EQ(online, "Online");
        // The published launcher talks to the one server it was given: no panel chooses another.
        EXPECT_EQ(page.poll(R"(return document.getElementById("dev-server-panel").hidden)",
                            [](const json&) { return true; }, 5s),
                  true);
        // The channel is open once the friends panel has its lists.
        page.poll(R"(return !document.getElementById("friends-panel").hidden)", [](const json& v) { return v == true; },
                  20s);

        // The notice is the "motd" of the service's status. It is posted before the event, which
        // has no data of its own and only announces that the status has changed.
        EXPECT_EQ(service.tell("/status", {{"email_codes", true},
                                           {"maintenance", false},
                                           {"motd", "<p>Spring tournament: <a href=\"https://vastrel.example/spring\" "
                                                    "onclick=\"steal()\">read the rules</a><script>steal()</script></p>"},
                                           {"game", {{"online", true}}},
                                           {"warnings", json::array()}}),
                  200);
        EXPECT_EQ(service.tell("/event", {{"event", "status"}, {"data", json::object()}}), 200);
        auto notice = page.poll(R"(const b = document.querySelector("#vastrel-notices .vastrel-notice-body");
            return b ? {text: b.textContent, html: b.innerHTML} : null)",
                                [](const json& v) { return v.is_object(); }, 30s);
        ASSERT_TRUE(notice.is_object()) << "no notice showed";
        // textContent counts the source inside a script element too, so a script left in the
        // notice would show here as "steal()" at the end.
        EXPECT_EQ(notice["text"], "Spring tournament: read the rules");
        // The whole markup is compared: the paragraph and the link's href stay, while the onclick
        // attribute and the script element must be gone.
        EXPECT_EQ(notice["html"], "<p>Spring tournament: <a href=\"https://vastrel.example/spring\">read the rules</a></p>");
        page.settle();
        page.photograph(window, artifacts / "service-notice.png");

        // Taken before the click, to be compared with the address after it.
        const std::string before = page.poll("return location.href", [](const json&) { return true; }, 5s);
        page.click_at(window, R"(document.querySelector("#vastrel-notices .vastrel-notice-body a"))");
        // The empty part lets any line that begins with "open " match. The comparison then holds
        // the whole line to the link, with nothing added or lost.
        EXPECT_EQ(wait_call(world.calls, "open ", "", 20s), "open https://vastrel.example/spring")
            << read_file(world.calls);
        // Read only after the link has reached the handler, so the click has taken effect by then.
        EXPECT_EQ(page.poll("return location.href", [](const json&) { return true; }, 5s), before)
            << "the launcher's own window followed the link";
      },
      180s);
}

}  // namespace
}  // namespace tolva
