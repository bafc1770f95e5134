/*
 * Checks how game logs on disk become sessions, how the parts of a session become one text, and
 * how the newest build and run are described. The tests that need files build their own tree in a
 * temporary folder and mostly set the modification times by hand, because order and choice hang on
 * those times and not on the moment the test ran. game_sessions hands out the parts in the order
 * in which read_session then joins them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "diagnostics/sessions.h"
#include "diagnostics/tests/fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

std::vector<std::string> names(const std::vector<Session>& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(s.name);
  return out;
}

std::vector<std::string> file_names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(GameSessions, GroupsNumberedPartsUnderTheirLogAndIgnoresOtherFiles) {
  TempDir d;
  const auto logs = d / "runtime/logs";
  std::int64_t t = 1'700'000'000;
  // Each name gets a time one second after the one before it, so its place in this list fixes its
  // age: tolva_a.log is t+0 and tolva_.log is t+6. The last four names are the newest, so one
  // wrongly taken for a session or a part would show up at the front of the result.
  for (std::string name : {"tolva_a.log", "tolva_a.1.log", "tolva_a.2.log", "tolva_only.1.log", "tolva_a.x.log",
                           "tolva_a..log", "tolva_.log", "tolva_a.99999999999.log", "tolva_a.log.txt", "Tolva_a.log",
                           "tolva_a"}) {
    write_file(logs / name, "[Tolva] Active gamertag\n");
    set_mtime(logs / name, t++);
  }
  // This log and the folder below get no set time and are therefore newer than the rest. The log
  // lacks the gamertag line and the other is no file, so neither may push out a session.
  write_file(logs / "tolva_b.log", "");
  fs::create_directories(logs / "tolva_c.log");
  auto sessions = game_sessions(d.path());
  // Newest first: "tolva_a." (t+5) ... the a session's newest part is t+2.
  EXPECT_EQ(names(sessions), (std::vector<std::string>{"tolva_.log", "tolva_a..log", "tolva_a.x.log", "tolva_only.log"}));
  auto all = [&] {
    std::map<std::string, Session> by;
    for (const auto& s : sessions) by[s.name] = s;
    return by;
  }();
  // A numbered part whose unnumbered log is gone still makes a session, which takes the unnumbered
  // name.
  EXPECT_EQ(file_names(all["tolva_only.log"].parts), std::vector<std::string>{"tolva_only.1.log"});
  // Only four are kept: the a session (three parts) is the fifth newest.
  fs::remove(logs / "tolva_.log");
  sessions = game_sessions(d.path());
  ASSERT_EQ(names(sessions), (std::vector<std::string>{"tolva_a..log", "tolva_a.x.log", "tolva_only.log", "tolva_a.log"}));
  // Parts run from the highest number down to the unnumbered log.
  EXPECT_EQ(file_names(sessions[3].parts), (std::vector<std::string>{"tolva_a.2.log", "tolva_a.1.log", "tolva_a.log"}));
  // The written line is 24 bytes long, so three parts give 72. The session's time is that of its
  // newest part, here tolva_a.2.log at t+2.
  EXPECT_EQ(sessions[3].bytes, 3u * 24);
  EXPECT_EQ(sessions[3].modified, std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'002)));
}

TEST(GameSessions, PrefersRunsOfTheGame) {
  TempDir d;
  const auto logs = d / "runtime/logs";
  for (int i = 0; i < 5; ++i) {
    const auto name = "tolva_" + std::to_string(i) + ".log";
    // The mark stands on the second line in logs 1 and 3, so looking at the first line alone would
    // miss it.
    write_file(logs / name, i == 1 || i == 3 ? "x\n[Tolva] Active gamertag: Kite\n" : "tool run\n");
    set_mtime(logs / name, 1000 + i);
  }
  EXPECT_EQ(names(game_sessions(d.path())), (std::vector<std::string>{"tolva_3.log", "tolva_1.log"}));
  // A log whose mark lies past the first 256 KiB does not count.
  write_file(logs / "tolva_1.log", std::string(262'144, 'x') + "[Tolva] Active gamertag\n");
  // Now no session counts as a run, so the choice falls back to the four newest of all five and
  // tolva_0.log drops out. Writing a file renews its time, which is why both times are set back
  // afterwards.
  write_file(logs / "tolva_3.log", "no mark\n");
  set_mtime(logs / "tolva_1.log", 1001);
  set_mtime(logs / "tolva_3.log", 1003);
  EXPECT_EQ(names(game_sessions(d.path())),
            (std::vector<std::string>{"tolva_4.log", "tolva_3.log", "tolva_2.log", "tolva_1.log"}));
  // Several parts count as a run without being read.
  write_file(logs / "tolva_0.1.log", "tool run\n");
  // At 900 this part is older than any other log here, yet its session is now the only run, so the
  // four newer ones are left out.
  set_mtime(logs / "tolva_0.1.log", 900);
  EXPECT_EQ(names(game_sessions(d.path())), std::vector<std::string>{"tolva_0.log"});
  EXPECT_TRUE(game_sessions(d / "nowhere").empty());
}

TEST(GameSessions, OrdersEqualTimesByNameDescending) {
  TempDir d;
  for (auto name : {"tolva_a.log", "tolva_b.log"}) {
    write_file(d / "runtime/logs" / name, "[Tolva] Active gamertag\n");
    set_mtime(d / "runtime/logs" / name, 5000);
  }
  // The name breaks the tie, so the result does not depend on the order in which the folder lists
  // its files.
  EXPECT_EQ(names(game_sessions(d.path())), (std::vector<std::string>{"tolva_b.log", "tolva_a.log"}));
}

TEST(ReadSession, JoinsThePartsAndNotesThoseThatCannotBeRead) {
  TempDir d;
  write_file(d / "a.2.log", "first");
  write_file(d / "a.1.log", "second\n");
  // The first part has no line feed at its end; one is added so that its last line does not run
  // into the next part.
  EXPECT_EQ(read_session({d / "a.2.log", d / "a.1.log"}), "first\nsecond\n");
  auto partly = read_session({d / "gone.log", d / "a.1.log"});
  ASSERT_TRUE(partly);
  EXPECT_EQ(*partly, "[... gone.log could not be read: No such file or directory ...]\nsecond\n");
  fs::create_directories(d / "folder.log");
  // One readable part is enough for a result, as above; only when none can be read is the whole
  // call an error.
  EXPECT_EQ(read_session({d / "gone.log", d / "folder.log"}).error(), "no piece of the log could be read");
  // The single byte E9 is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD.
  write_file(d / "bad.log", "caf\xe9");
  EXPECT_EQ(read_session({d / "bad.log"}), "caf\xef\xbf\xbd\n");
}

TEST(ReadSession, ReadsOnlyTheStartAndEndOfALogPastTheLimit) {
  TempDir d;
  // 6 GiB that take no room: a first line, a hole, a last line.
  write_file(d / "big.log", "[0] the first line\n");
  const std::uint64_t size = 6ull << 30;
  // The last line with its leading line feed takes 18 bytes, so the file ends at exactly 6 GiB, a
  // size that does not fit in 32 bits.
  fs::resize_file(d / "big.log", size - 18);
  {
    // Opening with ios::in keeps the existing content, which a plain ofstream would cut to
    // nothing; ios::ate starts writing at the end.
    std::ofstream out(d / "big.log", std::ios::binary | std::ios::in | std::ios::ate);
    out << "\n[9] the last line";
  }
  write_file(d / "small.log", "[1] a second part\n");
  auto text = read_session({d / "big.log", d / "small.log"}, 1 << 20);
  ASSERT_TRUE(text) << text.error();
  EXPECT_LT(text->size(), 1u << 20);
  EXPECT_TRUE(text->starts_with("[0] the first line\n")) << text->substr(0, 40);
  EXPECT_NE(text->find("bytes of this file left out ...]"), std::string::npos);
  EXPECT_NE(text->find("\n[9] the last line\n[1] a second part\n"), std::string::npos);
  EXPECT_TRUE(text->ends_with("[1] a second part\n"));
}

TEST(NewestBuild, PicksTheBuildWhoseLogIsNewest) {
  TempDir d;
  write_file(d / "build/a/build.log", "a");
  write_file(d / "build/b/build.log", "b");
  // A build folder without a build.log is no candidate, even though this one is the newest.
  fs::create_directories(d / "build/c");
  set_mtime(d / "build/a/build.log", 100);
  set_mtime(d / "build/b/build.log", 200);
  auto newest = newest_build(d.path());
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->folder, d / "build/b");
  EXPECT_FALSE(newest_build(d / "nowhere"));
}

TEST(NewestRun, TakesTheSessionsFactsAndTheTextsErrorLines) {
  Session s{"tolva_x.log", {"/a.1", "/a"}, std::chrono::system_clock::time_point(std::chrono::seconds(7)), 10};
  // The error lines come from the text handed in; the session's paths are only counted. The 3 and
  // the 1 pass straight through to left_out_lines and repeated_groups.
  auto run = newest_run(s, "[1] [error] bad\n[2] [info] ok\n", 3, 1);
  EXPECT_EQ(run.name, "tolva_x.log");
  EXPECT_EQ(run.errors, std::vector<std::string>{"[1] [error] bad"});
  EXPECT_EQ(run.modified, s.modified);
  EXPECT_EQ(run.part_count, 2u);
  EXPECT_EQ(run.left_out_lines, 3u);
  EXPECT_EQ(run.repeated_groups, 1u);
}

TEST(FormatTime, WritesTheMinuteInUtc) {
  using std::chrono::seconds;
  using T = std::chrono::system_clock::time_point;
  EXPECT_EQ(format_time(T(seconds(0))), "1970-01-01 00:00 UTC");
  EXPECT_EQ(format_time(T(seconds(1'700'000'000))), "2023-11-14 22:13 UTC");
  // This is the last second of a leap day: the seconds are cut off, since rounding would give
  // March 1.
  EXPECT_EQ(format_time(T(seconds(951'868'799))), "2000-02-29 23:59 UTC");
  // Times before 1970 are raised to the epoch.
  EXPECT_EQ(format_time(T(seconds(-5))), "1970-01-01 00:00 UTC");
}

}  // namespace
}  // namespace tolva::diagnostics
