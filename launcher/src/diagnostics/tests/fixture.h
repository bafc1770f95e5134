// Helpers for the diagnostics tests: a temporary folder, files, fake programs
// and an environment of the test's own.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "process/tests/fake_game.h"
#include "settings/folders.h"
#include "settings/tests/fixture.h"

namespace tolva::diagnostics::testing {

namespace fs = std::filesystem;
using settings::testing::read_file;
using settings::testing::TempDir;
using settings::testing::write_file;
using tolva::testing::write_program;

inline settings::Env env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

inline void set_mtime(const fs::path& path, std::int64_t seconds) {
  auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

}  // namespace tolva::diagnostics::testing
