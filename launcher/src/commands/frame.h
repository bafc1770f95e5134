// The command frame: matches a call's name against the table, runs the
// command inside the call or as a task, checks its arguments by type and
// answers once with the body's value or error value.
#pragma once

#include <memory>

#include "commands/services.h"
#include "commands/table.h"
#include "shell/app.h"

namespace tolva::commands {

class Frame {
 public:
  explicit Frame(Services services = {}, std::span<const CommandRow> table = command_table());

  // The application the commands run in; the set-up hook gives it before any
  // call arrives.
  void attach(const shell::App& app);

  // The shell's dispatcher: false for a name not in the table (the shell
  // then answers "Command NAME not found"). A task command's call is moved
  // into its task and answered there.
  bool dispatch(shell::CommandCall& call) const;

 private:
  std::shared_ptr<const Services> services_;
  std::span<const CommandRow> table_;
  std::weak_ptr<shell::AppCore> core_;
};

// Checks the call's arguments in table order; the first failure is the
// bridge's argument error text. Gives the settings record when the command
// takes one.
shell::Result<std::optional<settings::Settings>> check_arguments(const CommandRow& entry,
                                                                 const shell::CommandCall& call);

}  // namespace tolva::commands
