// The launcher's event task: the service's event channel handed to the
// pages, reopened with a growing wait when it fails.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vastrel/account.h"
#include "vastrel/event_stream.h"

namespace tolva::vastrel {

// What one event task reaches.
struct EventChannel {
  Vastrel& vastrel;
  Player player;
  std::function<bool()> current;  // whether the task's generation is still the counter's
  std::function<void(std::string_view name, const nlohmann::ordered_json& payload)> emit;
  // Waits out the back-off; may end early once the task is no longer current.
  std::function<void(std::chrono::steady_clock::duration)> sleep;
  std::function<void(const std::string& line)> log;  // the information line of a failed open
};

// The event task: runs until it finds that it is no longer current.
void run_event_task(EventChannel& channel);

// The launcher's log line for a failed open.
void log_info(const std::string& line);

}  // namespace tolva::vastrel
