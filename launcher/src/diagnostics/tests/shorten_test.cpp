/*
 * Pins down how long logs are shortened and how error lines are found. line_key reduces a stamped
 * line to a key in which stamps, thread tags and short numbers no longer matter; shorten_repeats
 * counts lines by that key and thins out those seen more than 200 times. Lines that report errors
 * get no key and so are kept in full. The later tests feed in text from real spdlog loggers and
 * from sample files, so that the expected layout cannot drift from what the programs write.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>

#include "diagnostics/shorten.h"
#include "diagnostics/tests/fixture.h"

namespace tolva::diagnostics {
namespace {

// Each line gets its own rising stamp, so the lines differ as text and are alike only by their
// key.
std::string repeated(int times, std::string_view message, int stamp_from = 0) {
  std::string text;
  for (int i = 0; i < times; ++i) text += fmt::format("[{}] {}\n", stamp_from + i, message);
  return text;
}

TEST(LineKey, DropsThreadTagsFoldsShortNumbersAndSkipsErrorsAndUnstampedLines) {
  // A key of nullopt means that the line must never be folded: it reports an error or has no stamp
  // of the expected form.
  struct Case {
    std::string line;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"[12:00:01] [info] frame 17 took 3 ms", "[info] frame # took # ms"},
      {"[12:00:02] [info] frame 18 took 4 ms", "[info] frame # took # ms"},
      {"[5] [t12] [info] x", "[info] x"},
      {"[6] [t7] [info] x", "[info] x"},
      {"[6] [tx] [info] x", "[tx] [info] x"},
      {"[6] [t] [info] x", "[t] [info] x"},
      {"[1] id 12345678", "id 12345678"},
      {"[1] 3.14159 s", "# s"},
      {"[1] 192.168.0.1", "#"},
      {"[1] 12ms 0x1F ab1", "12ms 0x1F ab1"},
      {"[1] ab1.2", "ab1.#"},
      {"[1] -5", "-#"},
      {"[1] [t1] [t2] [t3] [t4] [t5] x", "[t5] x"},  // at most four groups are looked at
      {"[info] started", std::nullopt},
      {"no stamp", std::nullopt},
      {"[] x", std::nullopt},
      {"[1]x", std::nullopt},
      {"[7] [ERROR] disk", std::nullopt},
      {"[7] [t3] [Critical] disk", std::nullopt},
      {"[7] [fatal]x", std::nullopt},
      // The game's file lines and the launcher's: the level behind the thread or the logger's name.
      {"[2026-12-31 12:00:00.123] [10230] [core] [error] [Tolva] lost", std::nullopt},
      {"[2026-12-31 12:00:00.123] [10230] [core] [critical] x", std::nullopt},
      {"[2026-12-31 12:00:00.123] [tolva_launcher_lib] [error] x", std::nullopt},
      {"[2026-12-31 12:00:00.123] [10230] [core] [info] [Tolva] frame 3", "[#] [core] [info] [Tolva] frame #"},
      {"[1] [core] [info] [error] is the message", "[core] [info] [error] is the message"},
  };
  for (const auto& c : cases) {
    auto key = line_key(c.line);
    // This must stop the test on a mismatch, because the lines below read the expected key without
    // a further check.
    ASSERT_EQ(key.has_value(), c.key.has_value()) << c.line;
    if (key) {
      EXPECT_EQ(key->key, *c.key) << c.line;
    }
  }
}

TEST(ShortenRepeats, LeavesTextsWithoutRepeatsByteForByte) {
  // Exactly 200 repeats is still within the limit. The other texts show that error lines and
  // unstamped lines are kept even at 300, and that a text with nothing to shorten keeps its
  // carriage returns and its missing last line feed.
  for (std::string text : {std::string(), repeated(200, "[info] same") + "tail without end",
                           std::string("a\r\nb\r\n"), repeated(300, "[error] boom"), [] {
                             std::string t;
                             for (int i = 0; i < 300; ++i) t += "no stamp\n";
                             return t;
                           }()}) {
    auto out = shorten_repeats(text);
    EXPECT_EQ(out.text, text);
    EXPECT_EQ(out.left_out_lines, 0u);
    EXPECT_EQ(out.repeated_groups, 0u);
  }
}

TEST(ShortenRepeats, KeepsTheFirstFiftyAndTheLastTwentyOfALineSeenMoreThanTwoHundredTimes) {
  auto out = shorten_repeats("[0] start\n" + repeated(201, "[info] tick 5", 1));
  const std::string marker =
      "[... diagnostic: 131 more of this line left out from here on (its last 20 follow later; the end of this log "
      "counts it): [info] tick # ...]\n";
  // Of 201 lines the first 50 (stamps 1 to 50) and the last 20 (stamps 182 to 201) stay, and 201 -
  // 50 - 20 = 131 go. The marker stands where the gap begins, and the closing list gives the full
  // count with the first and last stamp.
  std::string want = "[0] start\n" + repeated(50, "[info] tick 5", 1) + marker + repeated(20, "[info] tick 5", 182) +
                     "\n[... diagnostic: 1 lines that repeat more than 200 times were shortened; each, with its count, "
                     "first and last time (numbers of up to 7 digits as #): ...]\n" +
                     "      201x  1 .. 201  [info] tick #\n";
  EXPECT_EQ(out.text, want);
  EXPECT_EQ(out.left_out_lines, 131u);
  EXPECT_EQ(out.repeated_groups, 1u);
}

TEST(ShortenRepeats, ListsGroupsByCountAndEndsEveryLineWithALineFeed) {
  std::string text;
  // The number after "a" changes with each line but folds to #, so all 300 make one group. The two
  // groups alternate, so repeats need not be next to each other to be counted.
  for (int i = 0; i < 300; ++i) text += fmt::format("[{}] [info] a {}\r\n[{}] [info] b\r\n", i, i, i);
  text += "[9] [info] b\r\nlast line";
  auto out = shorten_repeats(text);
  EXPECT_EQ(out.repeated_groups, 2u);
  // Each group keeps 70 lines: 230 of the "a" lines and 231 of the "b" lines go, 461 together. The
  // extra "b" line is the one added after the loop.
  EXPECT_EQ(out.left_out_lines, (300u - 70) + (301 - 70));
  EXPECT_EQ(out.text.find('\r'), std::string::npos);
  EXPECT_NE(out.text.find("\nlast line\n"), std::string::npos);
  // The text searched for is 39 characters long, so the cut starts at the first row of the list.
  auto list = out.text.substr(out.text.find("(numbers of up to 7 digits as #): ...]\n") + 39);
  // The larger count comes first. The range shows the stamps of the first and last line in file
  // order, so it reads 0 .. 9 although stamps up to 299 lie between them.
  EXPECT_EQ(list, "      301x  0 .. 9  [info] b\n      300x  0 .. 299  [info] a #\n");
}

TEST(ShortenRepeats, CutsTheMarkersKeyAtACharacterBoundary) {
  // The é takes bytes 159 and 160 counted from zero, so a cut after 160 bytes would split it. The
  // key has to end before it, at 159.
  const std::string message = std::string(159, 'x') + "é and more";
  auto out = shorten_repeats(repeated(201, message));
  EXPECT_NE(out.text.find("counts it): " + std::string(159, 'x') + " ...]\n"), std::string::npos);
}

TEST(ShortenRepeats, NeverCutsTheMarkersKeyInsideAToken) {
  // The cut at 160 bytes would leave 20 characters of the token: too few to be known as one.
  const std::string token = "Qm9ndXNUb2tlbkZvclRlc3RzT25seTEyMzQ1Njc4OTA";
  const std::string message = std::string(140, 'x') + " " + token + " rest";
  auto out = shorten_repeats(repeated(201, message));
  // The token begins after 141 bytes, so the key is cut back to the 140 x and the space; the
  // marker adds its own space, which makes two. The check below looks for the 19 characters that a
  // plain cut at 160 would have kept.
  EXPECT_NE(out.text.find("counts it): " + std::string(140, 'x') + "  ...]\n"), std::string::npos) << out.text;
  EXPECT_EQ(out.text.find(token.substr(0, 19) + " ...]"), std::string::npos);
}

TEST(ErrorLines, PicksLinesThatReportErrors) {
  // Stamped lines are judged by their level, so the [info] and [warning] lines stay out although
  // they contain telling phrases. Unstamped lines are judged by such phrases, in upper or lower
  // case. "[error]x" is not picked because no space follows the bracket, whereas line_key refuses
  // to fold "[fatal]x".
  const std::string text =
      "[1] [Error] x\n[1] [error]x\n[2] [info] fine\nSegmentation Fault here\n[3] [t1] [FATAL] y\n"
      "thread 'main' panicked at\n[4] [critical] c\nUnhandled Exception\nTitle terminated\naccess violation at 0\n"
      "[5] [t2] [core] [info] Title terminated; hard-exiting process.\n[6] [warning] segmentation fault handled\n";
  EXPECT_EQ(error_lines(text),
            (std::vector<std::string>{"[1] [Error] x", "Segmentation Fault here", "[3] [t1] [FATAL] y",
                                      "thread 'main' panicked at", "[4] [critical] c", "Unhandled Exception",
                                      "Title terminated", "access violation at 0"}));
  EXPECT_TRUE(error_lines("").empty());
}

}  // namespace
}  // namespace tolva::diagnostics

namespace tolva::diagnostics {
namespace {

// The launcher logs with spdlog's own line layout.
TEST(ShortenRepeats, KeepsTheLaunchersRepeatedErrorLinesAndShortensItsInfo) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  spdlog::logger launcher("tolva_launcher_lib", sink);
  for (int i = 0; i < 300; ++i) launcher.error("Vastrel's events channel did not open");
  for (int i = 0; i < 300; ++i) launcher.info("Checked the runtime");
  launcher.flush();
  const auto shortened = shorten_repeats(out.str());
  // The 300 info lines lose 300 - 70 = 230. The error lines form no group, so the count of groups
  // is one.
  EXPECT_EQ(shortened.left_out_lines, 230u);
  EXPECT_EQ(shortened.repeated_groups, 1u);
  std::size_t errors = 0;
  // The line's end is compared because the stamp in front differs from run to run; each match adds
  // one to the sum.
  for (auto line : split_lines(shortened.text)) errors += line.ends_with("] [tolva_launcher_lib] [error] Vastrel's events channel did not open");
  EXPECT_EQ(errors, 300u);
}

}  // namespace
}  // namespace tolva::diagnostics

namespace tolva::diagnostics {
namespace {

// TOLVA_LOG_SAMPLES has to be defined as the path of the folder that holds the sample logs.
std::string sample(std::string_view name) {
  return testing::read_file(std::filesystem::path(TOLVA_LOG_SAMPLES) / name);
}

// The same sample lines the game's logger is tested to write: the level
// field decides, not the words of the message.
TEST(ErrorLines, AreTheLinesWhoseLevelIsAnErrorInBothProgramsLayouts) {
  EXPECT_EQ(error_lines(sample("game.log")),
            (std::vector<std::string>{"[2027-01-01 12:00:00.004] [4242] [gpu] [error] The device was lost",
                                      "[2027-01-01 12:00:00.005] [4243] [core] [critical] Giving up on the swap chain"}));
  EXPECT_EQ(error_lines(sample("launcher.log")),
            (std::vector<std::string>{
                "[2027-01-01 12:00:00.002] [tolva_launcher_lib] [error] The game program could not be built",
                "[2027-01-01 12:00:00.003] [tolva_updater] [critical] The cut-short launcher update could not be undone"}));
}

// The launcher's loggers write spdlog's default layout, the sample's.
TEST(ErrorLines, TheLaunchersLoggerWritesTheSampleLayout) {
  const std::string want = sample("launcher.log");
  ASSERT_FALSE(want.empty());
  // The groups catch the logger's name, the level and the message; the stamp is matched but not
  // kept.
  static const std::regex layout(R"(^\[[^\]]+\] \[([a-z_]+)\] \[([a-z]+)\] (.*)$)");
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  std::vector<std::string> masked;
  for (auto line : split_lines(want)) {
    std::match_results<std::string_view::const_iterator> m;
    ASSERT_TRUE(std::regex_match(line.begin(), line.end(), m, layout)) << line;
    spdlog::logger logger(m[1].str(), sink);
    // The message goes in as an argument and not as the format, so braces in a sample line would
    // be written as they are.
    logger.log(spdlog::level::from_str(m[2].str()), "{}", m[3].str());
    // Drops the stamp, which the new logger fills with the current time, and keeps the text from
    // the second bracket on, such as "[tolva_updater] [critical] ...".
    masked.emplace_back(line.substr(line.find("] [") + 2));
  }
  std::vector<std::string> got;
  static const std::regex stamp(R"(^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] (.*)$)");
  // The lines are views into this string, so it must outlive the loop.
  const std::string written = out.str();
  for (auto line : split_lines(written)) {
    std::match_results<std::string_view::const_iterator> m;
    // The stamp is checked by its form alone: date, time and exactly three digits of milliseconds.
    ASSERT_TRUE(std::regex_match(line.begin(), line.end(), m, stamp)) << line;
    got.push_back(m[1].str());
  }
  EXPECT_EQ(got, masked);
}

}  // namespace
}  // namespace tolva::diagnostics
