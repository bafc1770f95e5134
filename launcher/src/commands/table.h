// The launcher's command table: every command the pages can call, how it
// runs, the arguments it reads and its body.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/services.h"
#include "settings/settings.h"
#include "shell/app.h"

namespace tolva::commands {

enum class Runs {
  immediate,  // answered inside the dispatcher's call, on the delivering thread
  task,       // a task on the task run time
  blocking,   // a task whose body runs on the blocking pool
};

enum class ArgType { text, optional_text, boolean, optional_boolean, texts, json, settings };

struct ArgSpec {
  std::string_view key;
  ArgType type = ArgType::text;
};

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

inline constexpr std::size_t kMaxArgs = 5;

struct CommandSpec {
  std::string_view name;
  Runs runs = Runs::task;
  bool dialog = false;  // waits for the player in a dialog
  std::array<ArgSpec, kMaxArgs> args{};
  Body body = nullptr;  // none: not available in this build

  // The argument keys in table order.
  std::span<const ArgSpec> arguments() const;
};

// The 62 commands in registration order.
std::span<const CommandSpec> command_table();

// Exact, whole, case-sensitive match; none for any other name.
const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name);
inline const CommandSpec* find_command(std::string_view name) { return find_command(command_table(), name); }

// The answer of a command whose body is not in this build.
std::string not_available_text(std::string_view command);

}  // namespace tolva::commands
