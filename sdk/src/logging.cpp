/*
 * Routes the log lines of named categories to the console, a file and further sinks. One State,
 * guarded by one mutex, holds the configuration, the sinks and a logger per category. A change to
 * the settings or sinks is applied to the existing loggers in place, so a logger pointer handed
 * out earlier follows it. Categories registered before InitLogging write to standard error until
 * then. The mutex isn't recursive, and log::core() takes it, so code holding it must not log
 * through WarnCore.
 */
#include "rex/logging.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <mutex>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <toml++/toml.h>

#include "common/utf8.h"
#include "rex/sdk_flags.h"

namespace rex {
namespace {

// A write to a pipe whose reader has gone (the launcher ended) must fail with
// EPIPE rather than end the game.
void IgnoreSigpipe() { std::signal(SIGPIPE, SIG_IGN); }
// The initialiser exists for its side effect: the signal is ignored during static initialisation,
// without anyone having to call a function here.
[[maybe_unused]] const bool kSigpipeIgnored = (IgnoreSigpipe(), true);

// Every line the game logs stays one line, with no control character to act
// on a terminal, whatever outside text (a file's content, a service's
// answer, a name) its message holds.
class OneLineSink final : public spdlog::sinks::sink {
 public:
  explicit OneLineSink(spdlog::sink_ptr inner) : inner_(std::move(inner)) {}
  void log(const spdlog::details::log_msg& msg) override {
    const std::string_view payload(msg.payload.data(), msg.payload.size());
    // Fast path: a message of printable ASCII is passed on without building a string. A newline, a
    // tab, DEL or any byte from 0x80 up takes the slower path.
    if (std::ranges::none_of(payload, [](char c) {
          const auto b = static_cast<unsigned char>(c);
          return b < 0x20 || b == 0x7F || b >= 0x80;
        })) {
      inner_->log(msg);
      return;
    }
    const std::string text = tolva::common::log_text(payload);
    if (text == payload) {
      inner_->log(msg);
      return;
    }
    // The incoming message is const, so a copy carries the cleaned payload. That payload is only a
    // view of text, which therefore has to live until the inner sink returns.
    spdlog::details::log_msg copy = msg;
    copy.payload = spdlog::string_view_t(text.data(), text.size());
    inner_->log(copy);
  }
  void flush() override { inner_->flush(); }
  void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    inner_->set_formatter(std::move(formatter));
  }

 private:
  spdlog::sink_ptr inner_;
};

spdlog::sink_ptr one_line(spdlog::sink_ptr sink) { return std::make_shared<OneLineSink>(std::move(sink)); }

// The logger writes to the one sink in sinks, which passes each message on to its current list.
// Apply swaps that list and leaves the logger object as it is.
struct Category {
  std::string name;
  std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks;
  std::shared_ptr<spdlog::logger> logger;
};

// Apart from construction, the methods expect the caller to hold mutex; they don't lock it
// themselves.
struct State {
  std::mutex mutex;
  LogConfig config;
  std::vector<spdlog::sink_ptr> base_sinks;   // console, file, extras
  std::vector<spdlog::sink_ptr> added_sinks;  // AddSink
  std::vector<Category> categories;           // index = id

  State() { Reset(); }

  // Standard error at info, until InitLogging.
  void Reset() {
    config = LogConfig{};
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_pattern(config.console_pattern);
    base_sinks = {one_line(console)};
    added_sinks.clear();
    ApplyAll();
  }

  spdlog::level::level_enum LevelOf(const std::string& name) const {
    // A category whose configured level can't be parsed gets the default level, just like one with
    // no entry.
    if (auto it = config.category_levels.find(name); it != config.category_levels.end()) {
      if (auto level = ParseLogLevel(it->second)) return *level;
    }
    return config.default_level;
  }

  void Apply(Category& c) {
    std::vector<spdlog::sink_ptr> sinks;
    auto own = config.category_sinks.find(c.name);
    bool has_own = own != config.category_sinks.end() && !own->second.empty();
    // Exclusive sinks replace only the base ones. A category with its own file then leaves the
    // console, yet still reaches whatever AddSink attached. An empty list of own sinks doesn't
    // count, so such a category keeps the base sinks.
    if (!(has_own && config.category_sinks_exclusive)) sinks = base_sinks;
    if (has_own) sinks.insert(sinks.end(), own->second.begin(), own->second.end());
    sinks.insert(sinks.end(), added_sinks.begin(), added_sinks.end());
    c.sinks->set_sinks(std::move(sinks));
    c.logger->set_level(LevelOf(c.name));
    c.logger->flush_on(config.flush_level);
  }

  void ApplyAll() {
    for (auto& c : categories) Apply(c);
  }

  std::uint32_t Register(std::string_view name) {
    // A known name gives back its existing id. Entries are never removed or reordered, which keeps
    // every id valid as an index.
    for (std::uint32_t id = 0; id < categories.size(); ++id) {
      if (categories[id].name == name) return id;
    }
    Category c{std::string(name), std::make_shared<spdlog::sinks::dist_sink_mt>(), nullptr};
    c.logger = std::make_shared<spdlog::logger>(c.name, c.sinks);
    Apply(c);
    categories.push_back(std::move(c));
    return static_cast<std::uint32_t>(categories.size() - 1);
  }
};

State& state() {
  // Built on first use, so a category can be registered from another file's static initialiser,
  // whatever the order of initialisation.
  static State s;
  return s;
}

void WarnCore(const std::string& text) {
  if (auto* logger = log::core()) logger->warn("{}", text);
}

// log_level, with log_verbose turning "info" into "trace".
std::string FlagLevelName() {
  std::string level = FLAGS_log_level_storage_();
  // Only "info" is changed: with log_verbose set, a log_level of "warn" stays "warn".
  if (FLAGS_log_verbose_storage_() && level == "info") level = "trace";
  return level;
}

}  // namespace

std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view name) {
  using L = spdlog::level::level_enum;
  static constexpr std::pair<std::string_view, L> kNames[] = {
      {"trace", L::trace}, {"debug", L::debug}, {"info", L::info},         {"warn", L::warn},
      {"warning", L::warn}, {"error", L::err},  {"err", L::err},           {"critical", L::critical},
      {"off", L::off},
  };
  // The match is exact and case-sensitive, so "INFO" gives nullopt and the caller picks the
  // fallback.
  for (const auto& [text, level] : kNames) {
    if (text == name) return level;
  }
  return std::nullopt;
}

void InitLoggingEarly() {
  IgnoreSigpipe();
  std::shared_ptr<spdlog::logger> core;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.Reset();
    // Reset keeps the categories, so a repeated call finds the same core logger again.
    core = s.categories[s.Register("core")].logger;
  }
  // Whatever logs through spdlog's own default logger goes to standard error
  // as well, never to standard output.
  spdlog::set_default_logger(core);
}

std::map<std::string, std::string> ParseCategoryLevelsFromConfig(const std::filesystem::path& path) {
  std::map<std::string, std::string> levels;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return levels;
  try {
    toml::table table = toml::parse_file(path.string());
    if (const toml::table* t = table["log_levels"].as_table()) {
      for (const auto& [key, node] : *t) {
        // Values that aren't strings are skipped.
        if (auto v = node.value<std::string>()) levels.emplace(std::string(key.str()), *v);
      }
    }
  } catch (const toml::parse_error&) {
    // LoadConfig reports the broken file.
  }
  return levels;
}

LogConfig BuildLogConfig(const char* log_file, std::string_view level,
                         std::map<std::string, std::string> category_levels) {
  LogConfig config;
  // An empty level keeps the default silently; only an unknown name is worth a warning.
  if (!level.empty()) {
    if (auto parsed = ParseLogLevel(level)) {
      config.default_level = *parsed;
    } else {
      WarnCore(fmt::format("Unknown log level {:?}; using info", level));
    }
  }
  if (log_file) config.log_file = log_file;
  config.category_levels = std::move(category_levels);
  return config;
}

namespace {

// Logs of earlier runs kept beside the new one.
constexpr std::size_t kKeptRunLogs = 7;

// One file per run, "<app>_<UTC start time>.log", so a later run (or a
// one-shot run of the program) never truncates the log of the last game.
std::filesystem::path RunLogFile(const std::filesystem::path& dir, const std::string& app) {
  std::error_code ec;
  const std::string prefix = app + "_";
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> earlier;
  for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".log") || !item.is_regular_file(ec)) continue;
    earlier.emplace_back(item.last_write_time(ec), item.path());
  }
  // Newest first; files with equal times are ordered by path.
  std::sort(earlier.begin(), earlier.end(), [](const auto& a, const auto& b) { return a > b; });
  // With nine earlier logs, the entries at index 7 and 8, the two oldest, are removed. A failed
  // removal is ignored.
  for (std::size_t i = kKeptRunLogs; i < earlier.size(); ++i) std::filesystem::remove(earlier[i].second, ec);

  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::filesystem::path file = dir / (prefix + stamp + ".log");
  // A second run within the same second gets "-2" after the stamp, the next one "-3".
  for (int n = 2; std::filesystem::exists(file, ec); ++n) file = dir / fmt::format("{}{}-{}.log", prefix, stamp, n);
  return file;
}

}  // namespace

void InitLogging(const LogConfig& config) {
  std::vector<spdlog::sink_ptr> sinks;
  if (config.log_to_console) {
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    console->set_pattern(config.console_pattern);
    sinks.push_back(console);
  }
  std::filesystem::path file = config.log_file;
  // An explicit log_file wins; a file per run needs both a folder and an app name.
  const bool per_run = file.empty() && !config.log_dir.empty() && !config.app_name.empty();
  std::string file_error;
  if (!file.empty() || per_run) {
    try {
      if (per_run) {
        std::filesystem::create_directories(config.log_dir);
        file = RunLogFile(config.log_dir, config.app_name);
      } else if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
      }
      auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), true);
      sink->set_pattern(config.file_pattern);
      sinks.push_back(sink);
    } catch (const std::exception& e) {
      // A file that can't be opened doesn't stop logging: the other sinks are still installed, and
      // the text is reported through them at the end.
      file_error = fmt::format("Cannot write the log file {}: {}", file.string(), e.what());
    }
  }
  sinks.insert(sinks.end(), config.extra_sinks.begin(), config.extra_sinks.end());
  for (auto& sink : sinks) sink = one_line(sink);
  for (const auto& [name, level] : config.category_levels) {
    if (!ParseLogLevel(level)) {
      file_error += fmt::format("{}Unknown log level {:?} for category {}", file_error.empty() ? "" : "; ",
                                level, name);
    }
  }
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.config = config;
    // Only the base sinks are replaced, so those from AddSink survive a new configuration.
    s.base_sinks = std::move(sinks);
    s.ApplyAll();
  }
  // Must stay outside the locked block, since WarnCore fetches the core logger under the same
  // mutex. By now the new sinks are in place to receive the warning.
  if (!file_error.empty()) WarnCore(file_error);
}

void RegisterLogLevelCallback() {
  auto update = [](const std::string&) {
    // Ignores the callback's argument and reads both flags, because either one can change the
    // result. This happens before the lock is taken.
    auto level = ParseLogLevel(FlagLevelName());
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.config.default_level = level.value_or(spdlog::level::info);
    s.ApplyAll();
  };
  cvar::RegisterChangeCallback("log_level", update);
  cvar::RegisterChangeCallback("log_verbose", update);
}

void AddSink(std::shared_ptr<spdlog::sinks::sink> sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.added_sinks.push_back(std::move(sink));
  s.ApplyAll();
}

void RemoveSink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Compares pointers, so a sink that was added twice is removed entirely.
  std::erase(s.added_sinks, sink);
  s.ApplyAll();
}

void FlushLogging() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  for (auto& c : s.categories) c.logger->flush();
}

std::uint32_t RegisterLogCategory(std::string_view name) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.Register(name);
}

spdlog::logger* GetLoggerRaw(std::uint32_t id) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // The raw pointer stays usable after the lock is released, because State keeps each logger for
  // good.
  return id < s.categories.size() ? s.categories[id].logger.get() : nullptr;
}

namespace log {
spdlog::logger* core() {
  // Registers once; later calls only look the id up.
  static const std::uint32_t id = RegisterLogCategory("core");
  return GetLoggerRaw(id);
}
}  // namespace log

}  // namespace rex
