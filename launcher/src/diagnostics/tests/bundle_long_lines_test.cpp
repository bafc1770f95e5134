// Whatever a log holds, a bundle is made of it and no private value reaches
// it: one unbroken run of letters and digits no rule ever ends, private values
// written one against the other on one line of 64 MiB, random bytes with
// values among them. Each long log goes beside a control of the same values
// on short lines.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/redact.h"
#include "diagnostics/tests/bundle_fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

constexpr std::size_t kLong = 64 << 20;
constexpr std::string_view kStamp = "[2027-01-01 12:00:00.000] [1] [core] [info] ";

const Private kPrivate{.home = "/home/edituser", .users = {"edituser"}};

// E-mail addresses and device keys; `marks` are pieces of them that must
// never reach a bundle.
const std::vector<std::string> kValues{
    "edit.user+tolva@example.org",
    "9f3c2a7b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8",
    "mara.qz@priv-qzx.org",
    "qzjx0@priv-qzx.org",
    "a7Kq93LmZx0Pw4Rt8Vn2Yb6Hc1Jd5Fg0",
};
const std::vector<std::string> kMarks{"edit.user", "tolva@", "example.org", "priv-qzx", "mara.qz", "qzjx0",
                                      "9f3c2a7b", "c5d6e7f8", "a7Kq93Lm", "Jd5Fg0"};

bool alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The letters and digits of a line that no placeholder stands for.
std::size_t uncleaned(std::string_view line) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    bool placeholder = false;
    for (auto p : kPlaceholders)
      if (line.substr(i, p.size()) == p) {
        i += p.size() - 1;
        placeholder = true;
        break;
      }
    if (!placeholder && alnum(line[i])) ++count;
  }
  return count;
}

std::string mark_in(std::string_view text) {
  for (const auto& m : kMarks)
    if (text.find(m) != std::string_view::npos) return m;
  return {};
}

struct Case {
  std::string name;
  std::string long_log, short_log;  // the line text, without the stamp
  bool only_placeholders;            // all the text is private: nothing but placeholders may stay
};

Case run_of_letters() {
  Case c{"run", {}, {}, true};
  c.long_log.reserve(kLong);
  while (c.long_log.size() < kLong) c.long_log += "k3";
  for (int i = 0; i < 64; ++i) c.short_log += fmt::format("{}{}\n", kStamp, std::string(40, 'k') + "33");
  return c;
}

Case values_without_separators() {
  Case c{"private", {}, {}, true};
  std::mt19937 rng(5);
  c.long_log.reserve(kLong + 100);
  while (c.long_log.size() < kLong) c.long_log += kValues[rng() % kValues.size()];
  for (const auto& v : kValues) c.short_log += fmt::format("{}{}\n", kStamp, v);
  return c;
}

// A quarter of the size: decoded, random bytes grow to twice their size and
// barely compress, so the archive is written at every cap.
Case random_bytes() {
  Case c{"random", {}, {}, false};
  std::mt19937_64 rng(9);
  c.long_log.reserve(kLong / 4 + 100);
  while (c.long_log.size() < kLong / 4) {
    for (int i = 0; i < 512; ++i) c.long_log += static_cast<char>(rng());
    c.long_log += " " + kValues[rng() % kValues.size()] + " ";
  }
  for (const auto& v : kValues) c.short_log += fmt::format("{}{} {}\n", kStamp, std::string(5, '\xFF'), v);
  return c;
}

TEST(LongLines, EveryLogMakesABundleAndNoPrivateValueReachesIt) {
  for (auto make : {run_of_letters, values_without_separators, random_bytes}) {
    const Case c = make();
    Installation install;
    install.sources.private_values = kPrivate;
    fs::create_directories(install.out().parent_path());
    install.log("tolva_long.log", fmt::format("[1] [Tolva] Active gamertag: nobody\n{}{}\n", kStamp, c.long_log),
                1'699'000'000);
    install.log("tolva_short.log", "[1] [Tolva] Active gamertag: nobody\n" + c.short_log, 1'698'000'000);

    auto created = create(install.sources, install.out(), {}, {"x"}, services());
    ASSERT_TRUE(created) << c.name << ": " << nlohmann::ordered_json(created.error()).dump();
    const auto files = unzip(install.out());
    ASSERT_EQ(names_of(files).size(), created->files.size()) << c.name;
    for (const auto& [name, text] : files) {
      const auto mark = mark_in(text);
      EXPECT_EQ(mark, "") << c.name << ": in " << name << " at " << text.find(mark) << ": "
                          << ::testing::PrintToString(text.substr(text.find(mark) - std::min<std::size_t>(text.find(mark), 80), 160));
    }

    const auto control = file_in(files, "logs/tolva_short.log");
    ASSERT_NE(control, "(absent)") << c.name;
    const auto log = file_in(files, "logs/tolva_long.log");
    ASSERT_NE(log, "(absent)") << c.name;
    EXPECT_NE(log.find("<"), std::string::npos) << c.name << ": nothing was replaced";
    if (c.only_placeholders) {
      // Past the first line and the stamp, the short lines and the long one
      // alike keep nothing but placeholders and what lies between them.
      for (const auto& [what, text] : {std::pair{"control", control}, {"long line", log}}) {
        std::size_t left = 0;
        for (std::size_t at = text.find(kStamp); at != std::string::npos; at = text.find(kStamp, at + 1)) {
          const auto end = std::min(text.find('\n', at), text.size());
          left += uncleaned(std::string_view(text).substr(at + kStamp.size(), end - at - kStamp.size()));
        }
        EXPECT_EQ(left, 0u) << c.name << ": " << what << " keeps letters or digits of private values";
      }
    }
  }
}

// The engine's step limit, reached in one pass over a long run that a rule
// backtracks over, no longer fails the cleaning: the rest is scanned in
// windows, and what lies beyond the run is still found.
TEST(LongLines, TheRedactorScansRunsPastTheEnginesStepLimit) {
  const Redactor redactor(kPrivate);
  struct Row {
    std::string text, want_end;
  };
  std::string run;
  while (run.size() < (12u << 20)) run += "k3";
  std::string dots = std::string(6000, 'a') + "@";
  for (int i = 0; i < 3000; ++i) dots += "a.";
  const Row rows[] = {
      {run + " edit.user+tolva@example.org from /home/edituser/x", "<secret> <email> from <home>/x"},
      {dots + " ann@example.org", " <email>"},
  };
  for (const auto& row : rows) {
    std::string cleaned;
    ASSERT_NO_THROW(cleaned = redactor.clean(row.text));
    EXPECT_TRUE(cleaned.ends_with(row.want_end)) << cleaned.substr(cleaned.size() - std::min<std::size_t>(cleaned.size(), 80));
    EXPECT_EQ(cleaned.find("k3k3"), std::string::npos);
  }
}

// Values with nothing between them, as a long line of them is written: each
// is still replaced whole, whatever the rule before it took.
TEST(LongLines, ValuesWrittenOneAgainstTheOtherAreEachReplaced) {
  const Redactor redactor(kPrivate);
  const std::pair<std::string, std::string> rows[] = {
      {"ann@example.orga7Kq93LmZx0Pw4Rt8Vn2Yb6Hc1Jd5Fg0", "<email><secret>"},
      {"F@mara.qz@priv-qzx.org and x", "<email><email> and x"},
      {"/cache/9f3c2a7b4d5e6f708192a3b4c5d6e7f8091a2b3c/x.bin", "/cache/<secret>/x.bin"},
      {"/opt/tolva2/build-2027/x86_64/lib/x", "/opt/tolva2/build-2027/x86_64/lib/x"},
      {"ann@example.org2027 release", "<email>2027 release"},
  };
  for (const auto& [text, want] : rows) EXPECT_EQ(redactor.clean(text), want) << text;
}

}  // namespace
}  // namespace tolva::diagnostics
