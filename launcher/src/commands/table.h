// The launcher's command table: every command the pages can call, how it
// runs, the arguments it reads and its body; and the state the bodies share.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "commands/request.h"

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

inline constexpr std::size_t kMaxArgs = 5;

struct CommandRow {
  std::string_view name;
  Runs runs = Runs::task;
  bool dialog = false;  // waits for the player in a dialog
  std::array<ArgSpec, kMaxArgs> args{};
  Body body = nullptr;  // none: not available in this build
  // Its errors are plain texts, also when its blocking job fails; otherwise
  // that failure is the error record of an operating-system failure.
  bool text_errors = false;

  // The argument keys in table order.
  std::span<const ArgSpec> arguments() const;
};

// The 62 commands in registration order.
std::span<const CommandRow> command_table();

// Exact, whole, case-sensitive match; none for any other name.
const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name);
inline const CommandRow* find_command(std::string_view name) { return find_command(command_table(), name); }

// The state the bodies read (the game process, the online service client and
// its event channel, the diagnostic written last, the update under way), in
// registration order, with their initial values.
void manage_state(shell::Builder& builder, const settings::Env& env = settings::process_env());

// The answer of a command whose body is not in this build.
std::string not_available_text(std::string_view command);

}  // namespace tolva::commands
