// The diagnostic file commands, and the file written last.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>

#include "commands/request.h"

namespace tolva {

// The diagnostic file written last.
class LastDiagnostic {
 public:
  std::optional<std::filesystem::path> get() const;
  void set(std::filesystem::path path);

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> path_;
};

namespace commands {

Reply diagnostic_plan(Request& r);
Reply create_diagnostic(Request& r);
Reply show_diagnostic(Request& r);

}  // namespace commands

}  // namespace tolva
