#pragma once
// Logging by category on spdlog. Log text never goes to standard output,
// which one-shot runs use for their result lines.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace rex {

struct LogConfig {
  spdlog::level::level_enum default_level = spdlog::level::info;
  bool log_to_console = true;  // standard error
  std::filesystem::path log_file;
  std::string console_pattern = "[%H:%M:%S.%e] [%n] [%^%l%$] %v";
  std::string file_pattern = "[%Y-%m-%d %H:%M:%S.%e] [%t] [%n] [%l] %v";
  spdlog::level::level_enum flush_level = spdlog::level::warn;
  std::map<std::string, std::string> category_levels;  // category name -> level name
  std::vector<spdlog::sink_ptr> extra_sinks;
  std::map<std::string, std::vector<spdlog::sink_ptr>> category_sinks;
  // When set, a category with sinks of its own writes only to those.
  bool category_sinks_exclusive = false;
  std::string app_name;
  std::filesystem::path log_dir;  // with app_name and no log_file: <log_dir>/<app_name>.log
};

// "trace", "debug", "info", "warn" ("warning"), "error" ("err"), "critical", "off".
std::optional<spdlog::level::level_enum> ParseLogLevel(std::string_view name);

// Ignores SIGPIPE and sends every logger to standard error at info level.
void InitLoggingEarly();
// The table [log_levels] of a configuration file; empty when it has none.
std::map<std::string, std::string> ParseCategoryLevelsFromConfig(const std::filesystem::path& path);
// An empty or unknown level name gives info (an unknown one with a warning).
LogConfig BuildLogConfig(const char* log_file, std::string_view level,
                         std::map<std::string, std::string> category_levels);
void InitLogging(const LogConfig& config);
// Later changes of the flags log_level and log_verbose reach the loggers.
void RegisterLogLevelCallback();
// Every existing and later logger also writes to the sink.
void AddSink(std::shared_ptr<spdlog::sinks::sink> sink);
void RemoveSink(const std::shared_ptr<spdlog::sinks::sink>& sink);
void FlushLogging();

// The same id for the same name, from any thread.
std::uint32_t RegisterLogCategory(std::string_view name);
// Null for an unknown id: then nothing is logged.
spdlog::logger* GetLoggerRaw(std::uint32_t id);

namespace log {
// The category "core", registered on first use.
spdlog::logger* core();
}  // namespace log

}  // namespace rex
