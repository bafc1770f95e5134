#pragma once
// Lines of the script hooks in the runtime's core log, when it exists.
#include <utility>

#include <fmt/format.h>

#include "rex/logging.h"

namespace tolva::script {

template <typename... Args>
void Info(fmt::format_string<Args...> format, Args&&... args) {
  if (spdlog::logger* log = rex::log::core()) log->info(format, std::forward<Args>(args)...);
}
template <typename... Args>
void Warn(fmt::format_string<Args...> format, Args&&... args) {
  if (spdlog::logger* log = rex::log::core()) log->warn(format, std::forward<Args>(args)...);
}

}  // namespace tolva::script
