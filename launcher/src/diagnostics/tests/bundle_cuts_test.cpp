// Where a bundle cuts what it copies: a copied file's start and end, a game
// log's head budget, the logs cut until the archive fits an email, and the
// notes that count what each cut left out.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "diagnostics/bundle.h"
#include "diagnostics/tests/bundle_fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

TEST(CreateBundle, ShortensACopiedFileToItsStartAndItsEnd) {
  Installation in;
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "build line " + std::to_string(i) + "\n";
  text.resize(3'000'000);
  write_file(in.data / "build/w/build.log", text);
  fs::create_directories(in.out().parent_path());
  ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, services()));
  const auto copied = file_in(unzip(in.out()), "build/build.log");
  auto head = text.substr(0, 262'144);
  head = head.substr(0, head.rfind('\n') + 1);
  auto tail = text.substr(3'000'000 - 1'835'008);
  tail = tail.substr(tail.find('\n') + 1);
  EXPECT_EQ(copied, head + "\n[... " + std::to_string(3'000'000 - head.size() - tail.size()) +
                        " bytes of this file left out ...]\n\n" + tail);
}

TEST(CutGameLog, KeepsItsHeadBudgetAndTheRestFromItsEndOnCharacterBoundaries) {
  std::string log;
  for (int i = 0; log.size() < 2'000'000; ++i) log += "é line " + std::to_string(i) + "\n";
  const std::uint64_t cap = 1'000'000;  // head budget: at least 256 KiB, at most half
  auto cut = cut_game_log(log, cap);
  EXPECT_LT(cut.size(), cap + 100);
  auto marker = cut.find("\n[... ");
  ASSERT_NE(marker, std::string::npos);
  const auto head = cut.substr(0, marker);
  EXPECT_TRUE(log.starts_with(head));
  EXPECT_LE(head.size(), 262'144u);
  EXPECT_GT(head.size(), 262'000u);
  const auto tail = cut.substr(cut.find(" ...]\n\n") + 7);
  EXPECT_TRUE(log.ends_with(tail));
  EXPECT_TRUE(tail.starts_with("é line "));
  EXPECT_EQ(cut_game_log("short", cap), "short");
}

TEST(CreateBundle, CutsTheGameLogsStepByStepUntilTheArchiveFitsAnEmail) {
  Installation in;
  in.log("tolva_a.log", noise(24'000'000, 1), 1000);
  in.log("tolva_b.log", noise(24'000'000, 2), 2000);
  fs::create_directories(in.out().parent_path());
  auto created = create(in.sources, in.out(), {}, {"x"}, services());
  ASSERT_TRUE(created);
  EXPECT_LE(created->bytes, kMailLimit);
  const auto files = unzip(in.out());
  for (auto name : {"logs/tolva_a.log", "logs/tolva_b.log"}) {
    const auto log = file_in(files, name);
    EXPECT_LE(log.size(), 8'388'608u + 100) << name;
    EXPECT_GT(log.size(), 8'000'000u) << name;
    EXPECT_NE(log.find(" bytes of this file left out ...]"), std::string::npos);
  }
  EXPECT_NE(file_in(files, "summary.txt")
                .find("\nTo keep the file small enough to send by email, each game log keeps at most 8 MB (its start "
                      "and its end).\n"),
            std::string::npos);
  EXPECT_EQ(folder_names(in.out().parent_path()), std::vector<std::string>{"bundle.zip"});
}

// Lines of random lower-case words: no line repeats and none holds anything
// private, so every byte of a log that a bundle does not show was left out
// by a cut.
std::string words(std::size_t bytes, unsigned seed) {
  std::string text = noise(bytes, seed);
  text.back() = '\n';
  return text;
}

// between each two that counts exactly the bytes between them.
::testing::AssertionResult counts_exactly(const std::string& original, const std::string& bundled, int notes) {
  static const std::regex note(R"(\n\[\.\.\. ([0-9]+) bytes of this file left out \.\.\.\]\n\n)");
  std::vector<std::string> pieces;
  std::vector<std::uint64_t> counts;
  auto from = bundled.cbegin();
  for (std::sregex_iterator it(bundled.begin(), bundled.end(), note), end; it != end; ++it) {
    pieces.emplace_back(from, bundled.cbegin() + it->position());
    counts.push_back(std::stoull((*it)[1]));
    from = bundled.cbegin() + it->position() + it->length();
  }
  pieces.emplace_back(from, bundled.cend());
  if (notes >= 0 && counts.size() != static_cast<std::size_t>(notes))
    return ::testing::AssertionFailure() << counts.size() << " notes, not " << notes;
  if (counts.empty()) return ::testing::AssertionFailure() << "nothing was cut";
  // Two notes side by side count the bytes between their neighbours together.
  std::size_t at = 0;
  std::uint64_t gap = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) gap += counts[i - 1];
    if (pieces[i].empty() && i + 1 < pieces.size()) continue;
    const auto found = original.find(pieces[i], at);
    if (found == std::string::npos || (i == 0 && found != 0))
      return ::testing::AssertionFailure() << "piece " << i << " is not in the log where it belongs";
    if (i > 0 && found - at != gap)
      return ::testing::AssertionFailure() << "the notes before piece " << i << " count " << gap << " bytes, but "
                                           << found - at << " were left out";
    at = found + pieces[i].size();
    gap = 0;
  }
  if (at != original.size()) return ::testing::AssertionFailure() << "the log's end is not kept";
  return ::testing::AssertionSuccess();
}

TEST(CreateBundle, CountsWhatEveryCutLeftOutByteForByte) {
  constexpr std::uint64_t kNone = 1ull << 40;
  struct Log {
    std::string name;
    std::vector<std::pair<std::string, std::size_t>> parts;  // file names and sizes, in reading order
    int notes;  // -1: as many as the cuts make
  };
  struct Case {
    std::string what;
    std::vector<Log> logs;
    std::uint64_t read_limit;
    std::array<std::uint64_t, 6> caps;
    std::uint64_t mail_limit;
  };
  const Case cases[] = {
      {"only the archive's cap", {{"tolva_a.log", {{"tolva_a.log", 200'000}}, 1}},
       kNone, {100'000, 1, 1, 1, 1, 1}, kNone},
      {"only the read limit", {{"tolva_a.log", {{"tolva_a.log", 200'000}}, 1}},
       100'000, {kNone, 1, 1, 1, 1, 1}, kNone},
      {"both, the read's note in the kept start", {{"tolva_a.log", {{"tolva_a.log", 400'000}}, 2}},
       160'000, {100'000, 1, 1, 1, 1, 1}, kNone},
      {"both, the read's note cut away", {{"tolva_a.log", {{"tolva_a.log", 400'000}}, 1}},
       160'000, {30'000, 1, 1, 1, 1, 1}, kNone},
      {"many sessions and parts, every cap tried",
       {{"tolva_a.log", {{"tolva_a.2.log", 150'000}, {"tolva_a.1.log", 120'000}, {"tolva_a.log", 90'000}}, -1},
        {"tolva_b.log", {{"tolva_b.log", 300'000}}, -1}},
       240'000, {200'000, 120'000, 60'000, 40'000, 30'000, 20'000}, 1},
  };
  unsigned seed = 10;
  for (const auto& c : cases) {
    Installation in;
    in.sources.private_values = {};
    std::map<std::string, std::string> originals;
    for (const auto& log : c.logs)
      for (const auto& [file, size] : log.parts) {
        const auto text = words(size, ++seed);
        in.log(file, text);
        originals[log.name] += text;
      }
    fs::create_directories(in.out().parent_path());
    auto s = services();
    s.log_read_limit = c.read_limit;
    s.game_caps = c.caps;
    s.mail_limit = c.mail_limit;
    ASSERT_TRUE(create(in.sources, in.out(), {}, {"x"}, s)) << c.what;
    const auto files = unzip(in.out());
    for (const auto& log : c.logs)
      EXPECT_TRUE(counts_exactly(originals[log.name], file_in(files, "logs/" + log.name), log.notes))
          << c.what << ": " << log.name;
  }
}

}  // namespace
}  // namespace tolva::diagnostics
