#pragma once
// The kit objects' lines in the runtime's core log; nothing is written before
// the log exists.
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <spdlog/logger.h>

namespace tolva {

// The runtime's "core" logger, or null.
spdlog::logger* CoreLog();

template <typename... Args>
void Log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  if (spdlog::logger* log = CoreLog()) log->log(level, format, std::forward<Args>(args)...);
}
// The prefix of one part's lines, "[Tolva dump]": Info(kDump, "{} classes", n)
// writes "[Tolva dump] 12 classes".
struct LogPrefix {
  constexpr explicit LogPrefix(std::string_view text) : text(text) {}
  std::string_view text;
};

template <typename... Args>
void Log(spdlog::level::level_enum level, LogPrefix prefix, fmt::format_string<Args...> format, Args&&... args) {
  spdlog::logger* log = CoreLog();
  if (log && log->should_log(level))
    log->log(level, "{} {}", prefix.text, fmt::format(format, std::forward<Args>(args)...));
}
template <typename... Args>
void Info(LogPrefix prefix, fmt::format_string<Args...> format, Args&&... args) {
  Log(spdlog::level::info, prefix, format, std::forward<Args>(args)...);
}
template <typename... Args>
void Warn(LogPrefix prefix, fmt::format_string<Args...> format, Args&&... args) {
  Log(spdlog::level::warn, prefix, format, std::forward<Args>(args)...);
}
template <typename... Args>
void Error(LogPrefix prefix, fmt::format_string<Args...> format, Args&&... args) {
  Log(spdlog::level::err, prefix, format, std::forward<Args>(args)...);
}

template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
  Log(spdlog::level::info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void Warn(fmt::format_string<Args...> format, Args&&... args) {
  Log(spdlog::level::warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void Error(fmt::format_string<Args...> format, Args&&... args) {
  Log(spdlog::level::err, format, std::forward<Args>(args)...);
}

}  // namespace tolva
