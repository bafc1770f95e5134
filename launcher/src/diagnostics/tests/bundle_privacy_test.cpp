
// Whatever the length of a log line and wherever a bundle cuts a log (the
// pieces of a long line, the read limit, the archive's size cap), no private
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/bundle.h"
#include "diagnostics/redact.h"
#include "diagnostics/tests/bundle_fixture.h"

namespace tolva::diagnostics {
namespace {

using namespace testing;

const Private kPrivate{.home = "/home/edituser", .users = {"edituser"}};

struct Value {
  std::string text;
  std::string secret;  // the part of it that is private
  std::size_t fragment;  // no piece of `secret` this long may reach a bundle
};

const std::vector<Value>& values() {
  static const std::vector<Value> v{
      {"edit.user+tolva@example.org", "edit.user+tolva@example.org", 8},
      {"/home/edituser/secret/file.txt", "edituser", 5},
      {"edituser", "edituser", 5},
      {"9f3c2a7b4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c5d6e7f8", "", 10},  // a device key
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJlZGl0In0.c2lnbmF0dXJlMTIzNDU2Nzg5", "", 10},      // a token
  };
  return v;
}

// Every piece of every private value that must not appear.
const std::set<std::string>& fragments() {
  static const std::set<std::string> all = [] {
    std::set<std::string> out;
    for (const auto& v : values()) {
      const std::string& s = v.secret.empty() ? v.text : v.secret;
      for (std::size_t i = 0; i + v.fragment <= s.size(); ++i) out.insert(s.substr(i, v.fragment));
    }
    return out;
  }();
  return all;
}

std::string leak_in(std::string_view text) {
  for (const auto& f : fragments())
    if (text.find(f) != std::string_view::npos) return f;
  return {};
}

// The start of a line as each program writes it, taken from its real logger.
std::string game_prefix(const fs::path& dir, spdlog::level::level_enum level) {
  const auto file = dir / "prefix.log";
  game_log(file, [&](spdlog::logger& core) { core.log(level, "x"); });
  std::string line = read_file(file);
  return line.substr(0, line.size() - 2);
}

std::string launcher_prefix(spdlog::level::level_enum level) {
  std::ostringstream out;
  spdlog::logger logger("tolva_launcher_lib", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  logger.log(level, "x");
  const std::string line = out.str();
  return line.substr(0, line.size() - 2);
}

enum class Filler { words, no_spaces };

// A line's text of about `bytes` bytes: filler with private values between,
// every `gap` bytes or so, so that every place a cut can fall lies in or near one.
std::string body(std::size_t bytes, Filler filler, std::mt19937& rng, std::size_t gap = 300) {
  static const std::vector<std::string> words{"frame", "took", "ms", "render", "pass", "queue", "shader",
                                              "ok",    "zone", "wave", "42",     "7.5",  "of",    "the"};
  static const std::string letters = "zqwkjv";
  std::string out;
  out.reserve(bytes + 200);
  std::uniform_int_distribution<std::size_t> next_gap(1, gap), pick_word(0, words.size() - 1),
      pick_letter(0, letters.size() - 1), pick_value(0, values().size() - 1);
  std::size_t until_value = next_gap(rng);
  while (out.size() < bytes) {
    if (until_value == 0) {
      out += filler == Filler::words ? " " : "|";
      out += values()[pick_value(rng)].text;
      out += filler == Filler::words ? " " : "|";
      until_value = next_gap(rng);
    } else if (filler == Filler::words) {
      out += words[pick_word(rng)];
      out += ' ';
      until_value = until_value > 4 ? until_value - 4 : 0;
    } else {
      out += letters[pick_letter(rng)];
      --until_value;
    }
  }
  return out;
}

struct Logs : Installation {
  Logs() {
    sources.private_values = kPrivate;
    fs::create_directories(out().parent_path());
  }
  Files bundle(const BundleServices& s) const {
    auto created = create(sources, out(), {}, {"x"}, s);
    EXPECT_TRUE(created) << (created ? "" : nlohmann::ordered_json(created.error()).dump());
    EXPECT_EQ(folder_names(out().parent_path()), std::vector<std::string>{"bundle.zip"});
    return unzip(out());
  }
};

void expect_no_leak(const Files& files, const std::string& what) {
  for (const auto& [name, text] : files) {
    const auto leak = leak_in(text);
    EXPECT_TRUE(leak.empty()) << what << ": " << name << " holds \"" << leak << "\" at "
                              << text.find(leak) << ": ..."
                              << text.substr(text.find(leak) - std::min<std::size_t>(text.find(leak), 60), 120);
  }
}

// Lines of 1 KiB to 8 MiB in both programs' layouts, at the real sizes: a
// long line goes in pieces, and each comes out as the whole line cleaned at
// once would; the summary's long error lines are cut where no value lies.
TEST(PrivateValues, NeverCrossAPieceOfALongLineAtTheRealSizes) {
  std::mt19937 rng(7);
  const Redactor redactor(kPrivate);
  struct Layout {
    std::string name;
    bool game;
    Filler filler;
    std::vector<std::size_t> info, error;  // line sizes
  };
  const Layout layouts[] = {
      {"game", true, Filler::words, {1024, kLongestLine + 1, 8 * kLongestLine}, {kLongestLine - 1, 3 * kLongestLine}},
      {"launcher", false, Filler::no_spaces, {100'000, 3 * kLongestLine}, {kLongestLine + 1, 2 * kLongestLine + 5}},
  };
  for (const auto& layout : layouts) {
    Logs logs;
    auto prefix = [&](spdlog::level::level_enum level) {
      return layout.game ? game_prefix(logs.dir / "", level) : launcher_prefix(level);
    };
    std::string raw = prefix(spdlog::level::info) + "[Tolva] Active gamertag: nobody\n";
    std::vector<std::string> error_lines;
    for (std::size_t i = 0; i < std::max(layout.info.size(), layout.error.size()); ++i) {
      if (i < layout.info.size()) raw += prefix(spdlog::level::info) + body(layout.info[i], layout.filler, rng) + "\n";
      if (i < layout.error.size()) {
        error_lines.push_back(prefix(spdlog::level::err) + body(layout.error[i], layout.filler, rng));
        raw += error_lines.back() + "\n";
      }
    }
    logs.log("tolva_" + layout.name + ".log", raw, 1'699'000'000);
    const auto files = logs.bundle(services());
    expect_no_leak(files, layout.name);
    const auto& got = file_in(files, "logs/tolva_" + layout.name + ".log");
    const auto want = redactor.clean(raw);
    EXPECT_EQ(got.size(), want.size()) << layout.name;
    EXPECT_TRUE(got == want) << layout.name << ": the pieces were not cleaned as the whole";

    // The summary's error lines: each the start of its line cleaned whole.
    const auto& summary = file_in(files, "summary.txt");
    const auto at = summary.find("Its last error lines:\n");
    ASSERT_NE(at, std::string::npos) << layout.name;
    std::size_t line_start = at + 22;
    for (const auto& line : error_lines) {
      ASSERT_EQ(summary.substr(line_start, 2), "  ") << layout.name;
      const auto end = summary.find('\n', line_start);
      const auto shown = summary.substr(line_start + 2, end - line_start - 2);
      EXPECT_TRUE(redactor.clean(line).starts_with(shown)) << layout.name << ": " << shown.substr(0, 80);
      EXPECT_GT(shown.size(), std::min<std::size_t>(line.size(), kLongestLine) / 2) << layout.name;
      line_start = end + 1;
    }
  }
}

// The same at small pieces, at many sizes and seeds, so that every offset of
// a value against a cut comes up.
TEST(PrivateValues, NeverCrossAPieceAtAnyOffset) {
  const Redactor redactor(kPrivate);
  for (std::size_t piece : {4096u, 16'384u, 20'011u}) {
    Logs logs;
    std::mt19937 rng(static_cast<unsigned>(piece));
    std::string raw;
    for (int i = 0; i < 60; ++i)
      raw += "[2027-01-01 12:00:00.000] [1] [core] [info] " +
             body(std::uniform_int_distribution<std::size_t>(piece, 6 * piece)(rng),
                  i % 2 ? Filler::words : Filler::no_spaces, rng, 40) +
             "\n";
    logs.log("tolva_a.log", raw, 1'699'000'000);
    auto s = services();
    s.line_piece = piece;
    const auto files = logs.bundle(s);
    expect_no_leak(files, fmt::format("pieces of {}", piece));
    EXPECT_TRUE(file_in(files, "logs/tolva_a.log") == redactor.clean(raw)) << "pieces of " << piece;
  }
}

// The read limit cuts each part of a long log to its start and its end, and
// the size cap cuts the cleaned text again; lines are long, so both cuts
// fall inside lines, next to values.
TEST(PrivateValues, NeverSurviveTheReadLimitOrTheSizeCap) {
  std::mt19937 rng(11);
  for (int round = 0; round < 24; ++round) {
    Logs logs;
    const int parts = 1 + round % 3;
    for (int p = 0; p < parts; ++p) {
      std::string text;
      while (text.size() < 400'000)
        text += "[2027-01-01 12:00:00.000] [tolva_launcher_lib] [info] " +
                body(std::uniform_int_distribution<std::size_t>(20'000, 150'000)(rng),
                     round % 2 ? Filler::words : Filler::no_spaces, rng, 60) +
                "\n";
      logs.log(p == 0 ? "tolva_a.log" : fmt::format("tolva_a.{}.log", p), text, 1'699'000'000 + p);
    }
    auto s = services();
    s.log_read_limit = std::uniform_int_distribution<std::uint64_t>(100'000, 350'000)(rng);
    const std::uint64_t cap = std::uniform_int_distribution<std::uint64_t>(20'000, 90'000)(rng);
    s.game_caps = {cap * 4, cap * 2, cap, cap / 2, cap / 3, cap / 4};
    s.mail_limit = round % 4 == 0 ? 1 : std::uint64_t{1} << 40;
    const auto files = logs.bundle(s);
    expect_no_leak(files, fmt::format("round {}", round));
    const auto& log = file_in(files, "logs/tolva_a.log");
    for (std::string_view stand_in : {"<email>", "<home>", "<user>", "<secret>"})
      EXPECT_NE(log.find(stand_in), std::string::npos) << "round " << round << ": " << stand_in;
    EXPECT_NE(log.find("bytes of this file left out"), std::string::npos) << "round " << round;
  }
}

}  // namespace
}  // namespace tolva::diagnostics
