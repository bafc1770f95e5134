/*
 * Runs real shell commands through Log::run and compares the returned summary and the exact bytes
 * of the log file. A log is created in a temporary folder, each run adds its command line and then
 * its output, and a failing run returns text picked from that output as failure_summary would. The
 * last test fixes the JSON form of build errors and progress, down to the key order.
 */
#include "builder/log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "builder/error.h"
#include "builder/tests/fixture_kit.h"

namespace tolva::builder {
namespace {

using testing::read_text;
using testing::TempDir;

TEST(FailureSummary, TakesTheFirstFiveErrorLinesElseTheLastFiveLastFirst) {
  struct Case {
    std::string output, summary;
  };
  // With no error line, the last five of the seven lines come out newest first, g down to c. With
  // some, they keep their order and stop at five, so "7 error" is left out. The match is on
  // lower-case "error" anywhere in the line: "Error 3" is skipped and "e4 error" is taken.
  const Case cases[] = {
      {"a\nb\nc\nd\ne\nf\ng\n", "g\nf\ne\nd\nc"},
      {"one\r\ntwo", "two\none"},
      {"x: error: 1\nok\nerror 2\nError 3\ne4 error\n5 error\n6 error\n7 error\n",
       "x: error: 1\nerror 2\ne4 error\n5 error\n6 error"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_summary(c.output), c.summary) << c.output;
}

TEST(LogRun, LogsTheCommandAndItsOutputsAndSummarisesAFailure) {
  TempDir dir;
  auto log = Log::create(dir.path / "build.log");
  ASSERT_TRUE(log);
  EXPECT_TRUE((*log)->run({"/bin/sh", "-c", "echo out; echo err >&2"}, dir.path));
  auto failed = (*log)->run({"/bin/sh", "-c", "echo one; echo two >&2; exit 1"}, dir.path);
  ASSERT_FALSE(failed);
  // The output is "one" from stdout, then "two" from stderr. Neither line has "error" in it, so
  // they are given last first.
  EXPECT_EQ(failed.error(), "two\none");
  // The arguments are joined by single spaces without quoting. The second run appends to the
  // first, and stdout comes before stderr within each run.
  EXPECT_EQ(read_text(dir.path / "build.log"),
            "$ /bin/sh -c echo out; echo err >&2\nout\nerr\n"
            "$ /bin/sh -c echo one; echo two >&2; exit 1\none\ntwo\n");
}

TEST(LogRun, ACommandThatCannotStartSaysWhyAndKeepsItsLine) {
  TempDir dir;
  auto log = Log::create(dir.path / "build.log");
  ASSERT_TRUE(log);
  auto failed = (*log)->run({"/nonexistent/clang++", "-c"}, dir.path);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot run /nonexistent/clang++: No such file or directory (os error 2)");
  // The command line is logged before the start is tried, so it stays even though no process ran.
  // The reason goes to the caller and not into the log.
  EXPECT_EQ(read_text(dir.path / "build.log"), "$ /nonexistent/clang++ -c\n");
}

TEST(LogRun, AChildWritingMegabytesToBothStreamsNeverStalls) {
  TempDir dir;
  auto log = Log::create(dir.path / "build.log");
  ASSERT_TRUE(log);
  // The streams take turns, a million bytes each, far more than a pipe holds. A reader that
  // emptied stdout to its end before touching stderr would leave the child blocked on stderr, and
  // both would wait for ever.
  auto r = (*log)->run({"/bin/sh", "-c",
                        "for i in 1 2 3 4 5 6 7 8; do head -c 1000000 /dev/zero | tr '\\0' o; "
                        "head -c 1000000 /dev/zero | tr '\\0' e >&2; done"},
                       dir.path);
  ASSERT_TRUE(r) << r.error();
  auto text = read_text(dir.path / "build.log");
  // The command has no line feed in it, so the first one ends the command line and the rest is
  // pure output: 8 rounds of 1,000,000 bytes on 2 streams, 16,000,000 in all.
  auto body = text.substr(text.find('\n') + 1);
  ASSERT_EQ(body.size(), 16000000u);
  EXPECT_EQ(body.find_first_not_of('o'), 8000000u);  // all of stdout, then all of stderr
  EXPECT_EQ(body.find_first_not_of('e', 8000000), std::string::npos);
}

TEST(LogRun, ReplacesInvalidUtf8InTheOutput) {
  TempDir dir;
  auto log = Log::create(dir.path / "build.log");
  ASSERT_TRUE(log);
  auto failed = (*log)->run({"/bin/sh", "-c", "printf 'bad \\377 byte'; exit 2"}, dir.path);
  ASSERT_FALSE(failed);
  // Byte 0xFF (octal 377) can't occur in UTF-8 and becomes U+FFFD, which is EF BF BD.
  EXPECT_EQ(failed.error(), "bad \xEF\xBF\xBD byte");
}

TEST(LogRun, RunsCommandsInTheHostEnvironment) {
  TempDir dir;
  auto log = Log::create(dir.path / "build.log");
  ASSERT_TRUE(log);
  ::setenv("APPDIR", "/tmp/tolva-image", 1);
  ::setenv("TOLVA_TEST_LIBS", "/tmp/tolva-image/lib:/usr/lib", 1);
  auto r = (*log)->run({"/bin/sh", "-c", "echo \"${APPDIR-unset} $TOLVA_TEST_LIBS\""}, dir.path);
  ::unsetenv("APPDIR");
  ::unsetenv("TOLVA_TEST_LIBS");
  // Both variables are unset before this check, because a failing ASSERT returns at once and would
  // leave them set for later tests.
  ASSERT_TRUE(r) << r.error();
  // ${APPDIR-unset} prints "unset" just when the variable is absent, not when it is empty. In the
  // list, the entry below the APPDIR folder is dropped and /usr/lib stays.
  EXPECT_TRUE(read_text(dir.path / "build.log").ends_with("\nunset /usr/lib\n"));
}

TEST(BuildErrorJson, NamesTheKindAndCarriesItsDetail) {
  struct Case {
    BuildError error;
    const char* json;
  };
  // Kinds without details have no `detail` key, io carries a plain string and the others an
  // object. not_enough_space is given the free megabytes; the needed 1024 is filled in for it. The
  // wrongKit text contains a bracket followed by a quote, which would end a plain raw string,
  // hence the j delimiter.
  const Case cases[] = {
      {BuildError::of(BuildError::Kind::noKit), R"({"kind":"noKit"})"},
      {BuildError::of(BuildError::Kind::noCompiler), R"({"kind":"noCompiler"})"},
      {BuildError::of(BuildError::Kind::unsupportedGame), R"({"kind":"unsupportedGame"})"},
      {BuildError::of(BuildError::Kind::alreadyRunning), R"({"kind":"alreadyRunning"})"},
      {BuildError::io("Permission denied"), R"({"kind":"io","detail":"Permission denied"})"},
      {BuildError::wrong_kit("kit format 2 (this launcher reads 1)"),
       R"j({"kind":"wrongKit","detail":{"reason":"kit format 2 (this launcher reads 1)"}})j"},
      {BuildError::not_enough_space(1023), R"({"kind":"notEnoughSpace","detail":{"neededMb":1024,"freeMb":1023}})"},
      {step_failed(Phase::compiling, "a.cpp:1: error: x", "/w/build.log"),
       R"({"kind":"stepFailed","detail":{"phase":"compiling","summary":"a.cpp:1: error: x","log":"/w/build.log"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(nlohmann::ordered_json(c.error).dump(), c.json);
  EXPECT_EQ(nlohmann::ordered_json(Progress{Phase::compiling, 17, 2480}).dump(),
            R"({"phase":"compiling","done":17,"total":2480})");
}

}  // namespace
}  // namespace tolva::builder
