#pragma once
// Whether the launcher started the game program, and starting the program
// again, with the same executable and arguments, once this process has ended.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tolva {

// TOLVA_LAUNCHER is exactly "1".
bool StartedByLauncher();
// Starts the same program again; the new instance waits in
// WaitForRelaunchingProcess until this process has gone.
void RelaunchAfterExit();
// Early in start-up: when this instance was started by RelaunchAfterExit,
// returns once the instance that started it has ended; otherwise at once.
void WaitForRelaunchingProcess();

// The parts, for tests.
inline constexpr const char* kRelaunchAfterVariable = "TOLVA_RELAUNCH_AFTER";
// The arguments after the program name in a /proc/<pid>/cmdline text.
std::vector<std::string> ArgumentsFromCmdline(std::string_view cmdline);
// Starts `executable` with `arguments` (no shell) and the current environment
// plus kRelaunchAfterVariable = `waiting_for`; 0 or the error number.
int SpawnRelaunch(const std::string& executable, const std::vector<std::string>& arguments, pid_t waiting_for,
                  pid_t* child = nullptr);
// Waits while `parent()` is `pid`, sleeping between looks.
void WaitWhileParentIs(pid_t pid, const std::function<pid_t()>& parent,
                       const std::function<void(std::chrono::milliseconds)>& sleep);

}  // namespace tolva
