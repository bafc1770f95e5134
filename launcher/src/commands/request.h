// What a command body gets and gives: the request with its checked
// arguments and the launcher's services, and the reply the frame sends.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/services.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace tolva::commands {

// One JSON value, or one JSON error value (a text or an error record).
using Reply = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;

// What a body gets: the application, the call with its arguments already
// checked against the table, and the launcher's services.
struct Request {
  shell::App app;
  const shell::CommandCall& call;
  const Services& services;
  std::optional<settings::Settings> settings;  // the "settings" argument, when the command takes one

  // Reads an argument the frame has checked.
  template <class T>
  T arg(std::string_view key) const {
    return *call.arg<T>(key);
  }
};

using Body = Reply (*)(Request&);

}  // namespace tolva::commands
