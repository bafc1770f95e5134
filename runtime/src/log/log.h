#pragma once
// The kit objects' lines in the runtime's core log; nothing is written before
// the log exists.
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
