/*
 * Exercises the process-wide logging set-up: categories and their levels, sinks, the log file and
 * the layout of its lines. Most tests build a config with BuildLogConfig, hand it to InitLogging,
 * log through the loggers and then look at a capturing sink or at the file. A log file is read
 * only after FlushLogging, since lines may still be buffered before that. As the logging state is
 * shared by the whole process, the fixture sets up early logging again before and after each test.
 */
#include "rex/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <regex>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/log_capture.h"

namespace {

using L = spdlog::level::level_enum;
using rex::testing::CapturingSink;
using rex::testing::ScopedLogCapture;

// An absent file reads as an empty string and raises no error, so an empty result alone does not
// show that the file exists.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Logging : public ::testing::Test {
 protected:
  void SetUp() override { rex::InitLoggingEarly(); }
  // Logging is set up anew before the folder is removed, because a test may have left its log file
  // open in there. The registry is reset for the tests that set flags.
  void TearDown() override {
    rex::InitLoggingEarly();
    rex::cvar::testing::ResetRegistry();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("tolva-logging-" + std::to_string(::getpid()));
};

TEST_F(Logging, CategoriesAreStableIdsAndUnknownIdsLogNothing) {
  auto a = rex::RegisterLogCategory("alpha");
  auto b = rex::RegisterLogCategory("beta");
  EXPECT_NE(a, b);
  // Registering a known name again yields the same id, which lets the tests below register a
  // category right where they use it.
  EXPECT_EQ(rex::RegisterLogCategory("alpha"), a);
  ASSERT_NE(rex::GetLoggerRaw(a), nullptr);
  EXPECT_EQ(rex::GetLoggerRaw(a)->name(), "alpha");
  EXPECT_EQ(rex::GetLoggerRaw(0xFFFFFFFF), nullptr);
  EXPECT_EQ(rex::log::core(), rex::GetLoggerRaw(rex::RegisterLogCategory("core")));
}

TEST_F(Logging, EachCategoryWritesOnlyWhatItsLevelAdmits) {
  auto gpu = rex::RegisterLogCategory("gpu");
  // The default level is warn and four categories have an entry of their own. The level "loud" is
  // unknown, so "odd" has to fall back to the configured default: its info line is dropped and its
  // warn line is written.
  rex::InitLogging(rex::BuildLogConfig(nullptr, "warn",
                                       {{"gpu", "debug"}, {"audio", "off"}, {"net", "trace"}, {"odd", "loud"}}));
  // Most categories below are registered after the capture begins, and their lines still have to
  // arrive in its sink.
  ScopedLogCapture log;
  auto net = rex::RegisterLogCategory("net");  // registered after InitLogging: still configured
  auto audio = rex::RegisterLogCategory("audio");
  auto odd = rex::RegisterLogCategory("odd");
  auto fresh = rex::RegisterLogCategory("fresh");
  auto core = rex::RegisterLogCategory("core");
  struct Case { std::uint32_t id; L level; bool written; };
  const Case cases[] = {
      {core, L::info, false},  {core, L::warn, true},      {core, L::err, true},
      {gpu, L::debug, true},   {gpu, L::trace, false},     {net, L::trace, true},
      {audio, L::critical, false}, {odd, L::info, false},  {odd, L::warn, true},
      {fresh, L::info, false}, {fresh, L::warn, true},
  };
  for (const auto& c : cases) {
    log.sink().clear();
    rex::GetLoggerRaw(c.id)->log(c.level, "message {}", 1);
    EXPECT_EQ(log.texts().size(), c.written ? 1u : 0u)
        << rex::GetLoggerRaw(c.id)->name() << " at " << spdlog::level::to_string_view(c.level).data();
  }
  // The sink is cleared before each case, so the one line left here belongs to the last row of the
  // table, "fresh" at warn. Adding a row at the end changes what these checks see.
  auto lines = log.sink().lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].category, "fresh");
  EXPECT_EQ(lines[0].text, "message 1");
}

// Level names are case-sensitive. "INFO" ends up at info just as "info" does, but only through the
// fallback for unknown names, so the warning is what tells the two apart. An empty name means info
// and gives no warning.
TEST_F(Logging, LevelNamesOfTheConfigurationAndTheirDefaults) {
  struct Case { const char* name; L want; bool warned; };
  const Case cases[] = {
      {"", L::info, false},     {"trace", L::trace, false},  {"debug", L::debug, false},
      {"info", L::info, false}, {"warn", L::warn, false},    {"warning", L::warn, false},
      {"error", L::err, false}, {"critical", L::critical, false}, {"off", L::off, false},
      {"INFO", L::info, true},  {"loud", L::info, true},
  };
  for (const auto& c : cases) {
    ScopedLogCapture log;
    auto config = rex::BuildLogConfig(nullptr, c.name, {});
    EXPECT_EQ(config.default_level, c.want) << c.name;
    EXPECT_EQ(log.Contains("Unknown log level"), c.warned) << c.name;
    EXPECT_TRUE(config.log_to_console);
    EXPECT_TRUE(config.log_file.empty());
  }
  auto config = rex::BuildLogConfig("game.log", "info", {{"gpu", "trace"}});
  EXPECT_EQ(config.log_file, "game.log");
  EXPECT_EQ(config.category_levels.at("gpu"), "trace");
  EXPECT_TRUE(config.app_name.empty());
  EXPECT_TRUE(config.log_dir.empty());
}

TEST_F(Logging, LogLevelFlagsReachTheLoggersLater) {
  rex::InitLogging(rex::BuildLogConfig(nullptr, "info", {{"pinned", "error"}}));
  rex::RegisterLogLevelCallback();
  // Both pointers are taken once, before any flag changes, so a new level has to be applied to the
  // existing loggers and not to replacements.
  auto* core = rex::log::core();
  auto* pinned = rex::GetLoggerRaw(rex::RegisterLogCategory("pinned"));
  struct Case { const char* level; const char* verbose; L want; };
  // The verbose flag counts only while the level reads "info": that pair gives trace, but "debug"
  // with verbose stays at debug, and an empty level with verbose gives info.
  const Case cases[] = {
      {"error", "false", L::err},  {"info", "true", L::trace}, {"debug", "true", L::debug},
      {"info", "false", L::info},  {"", "true", L::info},      {"off", "false", L::off},
  };
  for (const auto& c : cases) {
    // Two flags are set one after the other, so the level is checked only once both have their new
    // values; in between, the old level is paired with the new verbose flag.
    rex::cvar::SetFlagByName("log_verbose", c.verbose);
    rex::cvar::SetFlagByName("log_level", c.level);
    EXPECT_EQ(core->level(), c.want) << c.level << " verbose " << c.verbose;
    EXPECT_EQ(pinned->level(), L::err) << "a category level stays";
  }
}

// The run logs "<app>_*.log" in the folder, oldest first by name.
std::vector<std::filesystem::path> RunLogs(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // Takes every entry whatever its name, so files of other programs count too. With the error code
  // overload, a missing folder gives an empty list instead of an exception.
  for (const auto& item : std::filesystem::directory_iterator(dir, ec)) out.push_back(item.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Logging, FileGoesToLogDirUnlessALogFileIsGiven) {
  auto config = rex::BuildLogConfig(nullptr, "info", {});
  config.app_name = "tolva";
  config.log_dir = dir_ / "logs";
  // Neither dir_ nor the folder inside it exists yet, so the set-up has to create the whole path.
  rex::InitLogging(config);
  rex::log::core()->info("into the folder");
  rex::FlushLogging();
  auto logs = RunLogs(dir_ / "logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(logs[0].filename().string().starts_with("tolva_")) << logs[0];
  EXPECT_NE(ReadFile(logs[0]).find("into the folder"), std::string::npos);

  std::filesystem::create_directories(dir_);
  // When both a file and a folder are configured, the file wins and the folder is not even
  // created. This second set-up must also let go of the first log, which is checked by its not
  // receiving the new line.
  auto given = rex::BuildLogConfig((dir_ / "given.log").c_str(), "info", {});
  given.app_name = "tolva";
  given.log_dir = dir_ / "other";
  rex::InitLogging(given);
  rex::log::core()->info("into the given file");
  rex::FlushLogging();
  EXPECT_NE(ReadFile(dir_ / "given.log").find("into the given file"), std::string::npos);
  EXPECT_EQ(ReadFile(logs[0]).find("into the given file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "other"));
}

TEST_F(Logging, EachRunWritesItsOwnLogAndTheOldestGo) {
  const auto logs_dir = dir_ / "logs";
  std::filesystem::create_directories(logs_dir);
  // Eight earlier runs, oldest first, and a file of another program.
  for (int i = 0; i < 8; ++i) {
    auto old = logs_dir / ("tolva_2020010" + std::to_string(i) + "-000000.log");
    std::ofstream(old) << "run " << i << "\n";
    // Run 0 is dated 10 hours back and run 7 only 3, so the order by time agrees with the order by
    // name, and the test holds whichever of the two the clean-up goes by.
    std::filesystem::last_write_time(old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(10 - i));
  }
  std::ofstream(logs_dir / "other_1.log") << "kept\n";
  auto config = rex::BuildLogConfig(nullptr, "info", {});
  config.app_name = "tolva";
  config.log_dir = logs_dir;
  rex::InitLogging(config);
  rex::log::core()->info("this run");
  rex::FlushLogging();
  auto logs = RunLogs(logs_dir);
  // Eight earlier logs, the other program's file and the new log make 10; removing run 0 leaves 9.
  // Sorted by name, "other_1.log" comes first, runs 1 to 7 follow, and this run's log is last
  // because its date is later than those of 2020.
  ASSERT_EQ(logs.size(), 9u);
  EXPECT_EQ(logs[0].filename(), "other_1.log");
  EXPECT_EQ(ReadFile(logs[1]), "run 1\n") << "only the oldest went";
  EXPECT_EQ(ReadFile(logs[7]), "run 7\n") << "earlier logs are never truncated";
  EXPECT_NE(ReadFile(logs[8]).find("this run"), std::string::npos);
}

TEST_F(Logging, AnUnwritableLogFileIsReportedAndConsoleLoggingGoesOn) {
  // The capture has to start before InitLogging, since the complaint about the file is logged
  // during the set-up itself. No folder can be created under /proc, even by root, so the path
  // fails for any user.
  ScopedLogCapture log;
  rex::InitLogging(rex::BuildLogConfig("/proc/no/such/dir/tolva.log", "info", {}));
  EXPECT_TRUE(log.Contains("Cannot write the log file /proc/no/such/dir/tolva.log"));
  log.sink().clear();
  rex::log::core()->info("still here");
  EXPECT_TRUE(log.Contains("still here"));
}

TEST_F(Logging, AddedSinksReachEveryLoggerAndCategorySinksCanBeExclusive) {
  auto base = std::make_shared<CapturingSink>();
  auto own = std::make_shared<CapturingSink>();
  // By the second round "gpu" is already registered, so InitLogging has to rewire the sinks of an
  // existing logger. A category's own sinks come on top of the shared ones at first; when
  // exclusive, they take their place, and the shared sink gets the core line only.
  for (bool exclusive : {false, true}) {
    base->clear();
    own->clear();
    auto config = rex::BuildLogConfig(nullptr, "info", {});
    config.log_to_console = false;
    config.extra_sinks = {base};
    config.category_sinks = {{"gpu", {own}}};
    config.category_sinks_exclusive = exclusive;
    rex::InitLogging(config);
    // This sink is added after the set-up and receives the "gpu" line in both rounds: exclusivity
    // holds back the configured shared sinks, not those added later.
    ScopedLogCapture added;
    rex::GetLoggerRaw(rex::RegisterLogCategory("gpu"))->info("gpu line");
    rex::log::core()->info("core line");
    EXPECT_EQ(own->texts(), std::vector<std::string>{"gpu line"});
    const std::vector<std::string> want_base =
        exclusive ? std::vector<std::string>{"core line"} : std::vector<std::string>{"gpu line", "core line"};
    EXPECT_EQ(base->texts(), want_base);
    EXPECT_EQ(added.texts(), (std::vector<std::string>{"gpu line", "core line"}));
  }
}

TEST_F(Logging, CategoryLevelsComeFromTheConfigurationTable) {
  std::filesystem::create_directories(dir_);
  struct Case { const char* content; std::map<std::string, std::string> want; };
  // Only string values inside the table count, so "number = 3" is dropped. A missing table, a file
  // that does not parse and a log_levels that is no table all give an empty map and no exception.
  const Case cases[] = {
      {"log_level = \"info\"\n[log_levels]\ncore = \"debug\"\ngpu = \"trace\"\nnumber = 3\n",
       {{"core", "debug"}, {"gpu", "trace"}}},
      {"log_level = \"info\"\n", {}},
      {"[log_levels\ncore = \"debug\"\n", {}},
      {"log_levels = \"debug\"\n", {}},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_ / "tolva.toml") << c.content;
    EXPECT_EQ(rex::ParseCategoryLevelsFromConfig(dir_ / "tolva.toml"), c.want) << c.content;
  }
  EXPECT_TRUE(rex::ParseCategoryLevelsFromConfig(dir_ / "absent.toml").empty());
}

// Standard output carries result lines for the launcher; no log text may
// reach it, whichever way the text is logged.
TEST_F(Logging, NothingIsWrittenToStandardOutput) {
  std::filesystem::create_directories(dir_);
  // Text still buffered from earlier would otherwise be flushed into the files below and be taken
  // for log output.
  fflush(stdout);
  fflush(stderr);
  // The redirection works on descriptors 1 and 2, so it also catches output that bypasses stdout
  // and stderr as C streams. The duplicates keep the real targets for the way back.
  int saved_out = dup(1), saved_err = dup(2);
  int out = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int err = open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);

  // Covers three ways to log: a core logger before configuration, spdlog's own default logger, and
  // a category logger after InitLogging.
  rex::InitLoggingEarly();
  rex::log::core()->warn("early line");
  spdlog::warn("default logger line");
  rex::InitLogging(rex::BuildLogConfig(nullptr, "info", {}));
  rex::GetLoggerRaw(rex::RegisterLogCategory("other"))->error("configured line");
  rex::FlushLogging();
  // Without this flush, buffered text would go to the restored descriptors and the check for an
  // empty file would miss it.
  fflush(stdout);
  fflush(stderr);

  // The descriptors are restored before any expectation runs, because gtest reports failures on
  // standard output and they would vanish into the file.
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(out);
  close(err);
  close(saved_out);
  close(saved_err);
  EXPECT_EQ(ReadFile(dir_ / "out"), "");
  // Finding all three lines here shows that they were really logged, so the empty output file is
  // not just the result of silence.
  auto written = ReadFile(dir_ / "err");
  for (const char* line : {"early line", "default logger line", "configured line"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line;
  }
}

TEST_F(Logging, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProgram) {
  struct sigaction action {};
  // With a null new action, sigaction only reports the current handler and changes nothing.
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Closing the read end leaves the pipe without a reader. A write then raises SIGPIPE, whose
  // default action would end the test program; while it is ignored, write returns -1 with EPIPE.
  close(fds[0]);
  errno = 0;
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
}

}  // namespace

namespace {

// What is said before the log file exists (the settings file's problems are
// read first, as they may set the log's own options) goes into the file too.
TEST_F(Logging, WhatWasLoggedBeforeTheFileExistsGoesIntoIt) {
  rex::log::core()->warn("Config tolva.toml line 3: there is no option fulscreen; it is not used");
  std::filesystem::create_directories(dir_);
  auto config = rex::BuildLogConfig((dir_ / "run.log").c_str(), "info", {});
  config.log_to_console = false;
  rex::InitLogging(config);
  rex::log::core()->info("after");
  rex::FlushLogging();
  const auto text = ReadFile(dir_ / "run.log");
  const auto early = text.find("[core] [warning] Config tolva.toml line 3: there is no option fulscreen");
  ASSERT_NE(early, std::string::npos) << text;
  EXPECT_LT(early, text.find("[core] [info] after")) << text;
  // Once only: a second set-up does not write it again.
  rex::InitLogging(config);
  rex::FlushLogging();
  const auto again = ReadFile(dir_ / "run.log");
  // The searched phrase begins 43 characters after early, so starting at early + 10 does not skip
  // its first place. The check passes only if the second set-up starts the file afresh and does
  // not repeat the line.
  EXPECT_EQ(again.find("there is no option fulscreen", early + 10), std::string::npos) << again;
}

// The game's log file layout, as the diagnostics read it: both sides' tests
// use the same sample lines.
TEST_F(Logging, WritesTheSampleLinesOfItsLogLayoutAndKeepsEachOnOneLine) {
  const std::string sample = ReadFile(TOLVA_LOG_SAMPLES "/game.log");
  // An absent sample file reads as empty, and the loop below would then compare next to nothing.
  ASSERT_FALSE(sample.empty());
  static const std::regex layout(R"(^\[[^\]]+\] \[[0-9]+\] \[([a-z]+)\] \[([a-z]+)\] (.*)$)");
  std::vector<std::string> want;
  std::vector<std::tuple<std::string, std::string, std::string>> lines;
  std::istringstream in(sample);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, layout)) << line;
    lines.emplace_back(m[1], m[2], m[3]);
    // Skips the time and the number by finding the second "] [": "[t] [1] [core] [info] x" becomes
    // "[core] [info] x". Those two fields differ from run to run and cannot be compared.
    want.push_back(line.substr(line.find("] [", line.find("] [") + 1) + 2));
  }
  std::filesystem::create_directories(dir_);
  // Trace is the lowest level, so no sample line is filtered out.
  auto config = rex::BuildLogConfig((dir_ / "game.log").c_str(), "trace", {});
  config.log_to_console = false;
  rex::InitLogging(config);
  for (const auto& [category, level, message] : lines)
    rex::GetLoggerRaw(rex::RegisterLogCategory(category))->log(spdlog::level::from_str(level), "{}", message);
  // Outside text with terminal codes and line breaks stays on its line.
  rex::log::core()->info("Script line: {}", "\x1b[2J\x1b[31mred\n[2027-01-01 12:00:00.000] [1] [core] [error] forged\r");
  rex::FlushLogging();
  // The escape character, the line feed and the carriage return are expected as visible text,
  // which keeps the forged header inside the message.
  want.push_back("[core] [info] Script line: \\x1B[2J\\x1B[31mred\\n[2027-01-01 12:00:00.000] [1] [core] [error] forged\\r");

  static const std::regex written(R"(^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}\] \[[0-9]+\] (.*)$)");
  std::vector<std::string> got;
  std::istringstream out(ReadFile(dir_ / "game.log"));
  for (std::string line; std::getline(out, line);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, written)) << line;
    got.push_back(m[1]);
  }
  // A raw line break would turn the forged part into a line that matches the pattern above, so it
  // is this comparison, with one entry too many, that would catch it.
  EXPECT_EQ(got, want);
}

}  // namespace
