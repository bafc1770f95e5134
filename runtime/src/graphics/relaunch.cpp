/*
 * Starts a second copy of the running program and makes that copy wait for the first to end.
 * RelaunchAfterExit rebuilds the command from /proc/self and passes its own process id to the
 * child in an environment variable. The child reads the variable in WaitForRelaunchingProcess and
 * polls its parent's id until it changes. RelaunchAfterExit does not end the calling process; its
 * caller has to see to that.
 */
#include "relaunch.h"

#include <spawn.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "rex/logging.h"

extern char** environ;

namespace tolva {
namespace {

constexpr std::chrono::milliseconds kWaitPoll{200};

std::string ExecutablePath() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  // readlink writes no terminating null, so the length has to come from its result.
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool StartedByLauncher() {
  const char* value = std::getenv("TOLVA_LAUNCHER");
  return value && std::strcmp(value, "1") == 0;
}

// Splits at the null bytes and keeps empty arguments: "game\0-a\0\0b\0" gives "-a", "" and "b".
// The final null adds no extra entry, and text without any null gives an empty list.
std::vector<std::string> ArgumentsFromCmdline(std::string_view cmdline) {
  std::vector<std::string> out;
  const std::size_t name_end = cmdline.find('\0');
  if (name_end == std::string_view::npos) return out;
  std::size_t start = name_end + 1;
  while (start < cmdline.size()) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string_view::npos) end = cmdline.size();
    out.emplace_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int SpawnRelaunch(const std::string& executable, const std::vector<std::string>& arguments, pid_t waiting_for,
                  pid_t* child) {
  std::vector<char*> argv;
  // argv and envp only borrow their characters, so the strings behind them must stay alive and
  // unchanged until posix_spawn returns.
  argv.push_back(const_cast<char*>(executable.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const std::string prefix = std::string(kRelaunchAfterVariable) + "=";
  const std::string wait_entry = prefix + std::to_string(waiting_for);
  std::vector<char*> envp;
  for (char** e = environ; e && *e; ++e) {
    // Drops an inherited entry, so that the child finds just the new process id. The prefix
    // includes "=", which leaves variables with a longer name alone.
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) envp.push_back(*e);
  }
  envp.push_back(const_cast<char*>(wait_entry.c_str()));
  envp.push_back(nullptr);

  pid_t started = 0;
  // posix_spawn returns the error number itself rather than setting errno.
  const int result = posix_spawn(&started, executable.c_str(), nullptr, nullptr, argv.data(), envp.data());
  if (child) *child = result == 0 ? started : 0;
  return result;
}

void RelaunchAfterExit() {
  const std::string executable = ExecutablePath();
  if (executable.empty()) {
    rex::log::core()->error("[Tolva] Cannot restart: the executable path is unknown");
    return;
  }
  const std::vector<std::string> arguments = ArgumentsFromCmdline(ReadAll("/proc/self/cmdline"));
  const int result = SpawnRelaunch(executable, arguments, getpid());
  if (result != 0) {
    rex::log::core()->error("[Tolva] Cannot restart: posix_spawn failed ({})", result);
    return;
  }
  rex::log::core()->info("[Tolva] The game starts again once this process exits");
}

void WaitWhileParentIs(pid_t pid, const std::function<pid_t()>& parent,
                       const std::function<void(std::chrono::milliseconds)>& sleep) {
  while (parent() == pid) sleep(kWaitPoll);
}

void WaitForRelaunchingProcess() {
  const char* value = std::getenv(kRelaunchAfterVariable);
  if (!value) return;
  const std::string text(value);
  // Removed so that processes started later do not inherit it. The value is copied first, because
  // getenv points into the environment.
  unsetenv(kRelaunchAfterVariable);
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The whole text must be a number, so "123x" is ignored. Ids up to 1 are refused too: process 1
  // commonly adopts orphans, and waiting for it to go could last forever.
  if (ec != std::errc() || end != text.data() + text.size() || pid <= 1) return;
  // The old instance is this one's parent until it ends; then the process is
  // handed to another parent, whatever became of the old identifier.
  WaitWhileParentIs(pid, [] { return getppid(); }, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); });
}

}  // namespace tolva
