// The error lines of the newest game run, as the game's own logger wrote them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>

#include "diagnostics/bundle.h"
#include "diagnostics/tests/bundle_fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A failed start (the game folder gone) logs no gamertag; the run before it
// did, so it stays the newest run, and its error lines are kept whole.
TEST(CreateBundle, KeepsTheErrorLinesTheGamesLoggerWroteAndNamesTheRunNotTheFailedStart) {
  Installation in;
  const auto logs = in.data / "runtime/logs";
  game_log(logs / "tolva_20261231-120000.log", [](spdlog::logger& core) {
    core.info("[Tolva] Active gamertag: Kite");
    for (int i = 0; i < 300; ++i) core.info("[Tolva render] Frame {} took {} ms", i, i % 7);
    for (int i = 0; i < 300; ++i) core.error("[Tolva render] The device was lost");
    for (int i = 0; i < 210; ++i) core.critical("[Tolva render] Giving up");
  });
  game_log(logs / "tolva_20261231-130000.log",
           [](spdlog::logger& core) { core.error("--game_data_root does not exist: /media/disc"); });
  set_mtime(logs / "tolva_20261231-120000.log", 1'699'999'000);
  set_mtime(logs / "tolva_20261231-130000.log", 1'699'999'500);
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  const auto files = unzip(in.out());
  const auto log = file_in(files, "logs/tolva_20261231-120000.log");
  EXPECT_EQ(count_of(log, "] [core] [error] [Tolva render] The device was lost\n"), 300u) << log.substr(0, 400);
  EXPECT_EQ(count_of(log, "] [core] [critical] [Tolva render] Giving up\n"), 210u);
  static const std::regex kept_frame(R"(\[[0-9-]+ [0-9:.]+\] \[[0-9]+\] \[core\] \[info\] \[Tolva render\] Frame )");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), kept_frame), std::sregex_iterator()), 70);
  EXPECT_NE(log.find("diagnostic: 230 more of this line left out from here on"), std::string::npos);
  EXPECT_NE(log.find("      300x  "), std::string::npos);
  EXPECT_NE(log.find("] [core] [info] [Tolva] Active gamertag: <gamertag>\n"), std::string::npos);

  const auto summary = file_in(files, "summary.txt");
  EXPECT_NE(summary.find("Newest game run: tolva_20261231-120000.log, last written 2023-11-14 21:56 UTC\n"
                         "230 repeated lines of it (1 different ones) were shortened; the end of its log lists them.\n"
                         "Its last error lines:\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(count_of(summary, "] [core] [critical] [Tolva render] Giving up\n"), 15u);
  EXPECT_EQ(file_in(files, "logs/tolva_20261231-130000.log"), "(absent)");
}

// Every clean quit logs "Title terminated" at info level: no error of the run.
TEST(CreateBundle, ListsNoErrorLineAfterACleanRunAndTheErrorAfterOneThatLoggedIt) {
  for (bool failed : {false, true}) {
    Installation in;
    game_log(in.data / "runtime/logs/tolva_20261231-120000.log", [&](spdlog::logger& core) {
      core.info("[Tolva] Active gamertag: Kite");
      core.info("A panicked player pressed the segmentation fault button");
      if (failed) core.error("The swap chain could not be made: out of memory");
      core.info("Title terminated; hard-exiting process.");
    });
    fs::create_directories(in.out().parent_path());
    ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
    const auto summary = file_in(unzip(in.out()), "summary.txt");
    if (!failed) {
      EXPECT_NE(summary.find("\nNo error lines in it.\n"), std::string::npos) << summary;
      continue;
    }
    static const std::regex listed(
        R"(\nIts last error lines:\n  \[[0-9-]+ [0-9:.]+\] \[[0-9]+\] \[core\] \[error\] The swap chain could not be made: out of memory\n\n)");
    EXPECT_TRUE(std::regex_search(summary, listed)) << summary;
  }
}

}  // namespace
}  // namespace tolva::diagnostics
