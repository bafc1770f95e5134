#include "process/supervisor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "builder/guard.h"
#include "common/folder_lock.h"
#include "host_env/host_env.h"
#include "process/lines.h"
#include "settings/text.h"

namespace tolva::runtime {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadSize = 8192;

// A thread the launch cannot do without: like the launcher's other such
// threads, failing to start one ends the launcher (the game, if started,
// keeps running).
template <class Body>
void start_detached(Body&& body) {
  try {
    std::thread(std::forward<Body>(body)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::_Exit(101);
  }
}

// The sink never fails by contract; a faulty one still must not stop a
// relay, or the game's writes would block on a full pipe.
void deliver(GameEvents& events, OutputLine line) {
  try {
    events.output(std::move(line));
  } catch (...) {
  }
}

ExitInfo exit_info(const std::expected<os::ExitStatus, std::string>& status) {
  if (!status || !status->code) return {std::nullopt, false};
  return {*status->code, *status->code == 0};
}

// What a game started here holds until its final end, restarts included.
struct GameLocks {
  std::optional<builder::RuntimeGuard> runtime;
  common::HeldLock saves;
};

// The runtime folder's share (no build or install of another process is at
// work there) and the saves folder's lock (no game runs on it, whoever
// started it). A runtime guard that cannot be made at all (a read-only data
// folder) does not keep the player from playing: nothing can build there
// either; a saves folder no lock can be had for does, as two games could
// share it.
std::expected<GameLocks, LaunchError> hold_game_folders(const LaunchPaths& paths) {
  GameLocks locks;
  auto guard = builder::RuntimeGuard::take(paths.runtime_dir, true);
  if (!guard && guard.error().busy) return std::unexpected(LaunchError::already_running());
  if (guard) locks.runtime.emplace(*std::move(guard));
  else spdlog::warn("The runtime folder's lock cannot be taken: {}", guard.error().text);
  // As the game would: its lock file goes into the folder itself.
  std::error_code ec;
  fs::create_directories(paths.saves_folder, ec);
  auto saves = common::take_saves_lock(paths.saves_folder);
  if (!saves && saves.error().busy) return std::unexpected(LaunchError::already_running());
  if (!saves) {
    spdlog::error("The saves folder cannot be locked: {}", saves.error().text);
    return std::unexpected(LaunchError::start_failed("the saves folder cannot be locked: " + saves.error().text));
  }
  if (saves->stand_in) spdlog::warn("The saves folder cannot hold its lock: {}", *saves->stand_in);
  locks.saves = std::move(saves->lock);
  return locks;
}

}  // namespace

std::vector<std::string> launch_arguments(const LaunchPaths& paths, const gpus::LaunchChoice& choice,
                                          const DlcArguments& dlc_arguments) {
  // Paths go to the game as the bytes they are, so a folder whose name is
  // not UTF-8 still names the same folder.
  std::vector<std::string> args;
  if (paths.game_folder) args.push_back("--game_data_root=" + paths.game_folder->string());
  args.push_back("--user_data_root=" + paths.saves_folder.string());
  args.push_back("--cache_root=" + paths.cache_dir.string());
  if (dlc_arguments)
    for (auto& a : dlc_arguments(paths.runtime_dir, paths.game_folder, paths.saves_folder))
      args.push_back(std::move(a));
  if (choice.device_uuid) args.push_back("--vulkan_device_uuid=" + *choice.device_uuid);
  return args;
}

void relay_lines(std::shared_ptr<GameEvents> events, int fd, std::string stream, FinishedQueue::Sender finished) {
  LineSplitter splitter;
  auto line_out = [&](std::string line) { deliver(*events, {settings::lossy_utf8(line), stream}); };
  char buffer[kReadSize];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), line_out);
  }
  splitter.finish(line_out);
  ::close(fd);
  finished.post();
}

std::expected<RunningGame, std::string> spawn_game(const std::shared_ptr<GameEvents>& events,
                                                   const std::string& program, const std::vector<std::string>& args,
                                                   const fs::path& working_dir, bool prime_offload, int saves_lock) {
  os::Command command(program);
  // The game adopts the lock it is handed: no other game starts in between.
  if (saves_lock >= 0)
    command.keep_fd(saves_lock).env(common::kSavesLockFdVariable, std::to_string(saves_lock));
  command.args(args)
      .current_dir(working_dir)
      .env("TOLVA_LAUNCHER", "1")
      .stdin_to(os::Stdio::null)
      .stdout_to(os::Stdio::pipe)
      .stderr_to(os::Stdio::pipe);
  gpus::set_prime_offload(command, prime_offload);
  host_env::use_host_env(command);
  auto child = command.spawn();
  if (!child) return std::unexpected(child.error());

  auto [sender, receiver] = FinishedQueue::make();
  RunningGame game{std::move(receiver), 0, *std::move(child)};
  const std::pair<int, const char*> pipes[] = {{game.child.release_stdout(), "stdout"},
                                               {game.child.release_stderr(), "stderr"}};
  for (auto [fd, stream] : pipes) {
    if (fd < 0) continue;
    start_detached([events, fd, stream = std::string(stream), finished = sender]() mutable {
      relay_lines(std::move(events), fd, std::move(stream), std::move(finished));
    });
    ++game.relays;
  }
  return game;
}

ExitInfo RunningGame::wait(std::chrono::milliseconds relay_deadline) {
  const ExitInfo info = exit_info(child.wait());
  // Lets the last lines reach the pages first, without waiting for ever on
  // a process the game left behind that holds the pipes open.
  const auto deadline = std::chrono::steady_clock::now() + relay_deadline;
  for (int i = 0; i < relays; ++i)
    if (finished.receive_until(deadline) != FinishedQueue::Received::message) break;
  return info;
}

ExitInfo watch_game(const std::shared_ptr<GameEvents>& events, RunningGame game, const std::string& program,
                    const std::vector<std::string>& args, const fs::path& working_dir, bool prime_offload,
                    std::chrono::milliseconds relay_deadline, int saves_lock) {
  std::optional<RunningGame> current(std::move(game));
  for (;;) {
    ExitInfo info = current->wait(relay_deadline);
    if (info.code != kRestartStatus) return info;
    events->restart();
    // The same command line: nothing is looked up again.
    auto next = spawn_game(events, program, args, working_dir, prime_offload, saves_lock);
    if (!next) {
      deliver(*events, {"Cannot restart the game: " + next.error(), "stderr"});
      return {std::nullopt, false};
    }
    current.reset();
    current.emplace(*std::move(next));
  }
}

std::expected<void, LaunchError> GameProcess::launch_with(std::shared_ptr<GameEvents> events,
                                                          const LaunchPaths& paths,
                                                          const gpus::LaunchChoice& choice,
                                                          const std::vector<std::string>& extra_args) {
  const fs::path program = paths.runtime_dir / "tolva";
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) return std::unexpected(LaunchError::runtime_missing());
  if (running_->exchange(true)) return std::unexpected(LaunchError::already_running());
  auto locks = hold_game_folders(paths);
  if (!locks) {
    running_->store(false);
    return std::unexpected(locks.error());
  }
  auto held = std::make_shared<GameLocks>(*std::move(locks));

  auto args = launch_arguments(paths, choice, options_.dlc_arguments);
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  auto game = spawn_game(events, program.string(), args, paths.runtime_dir, choice.prime_offload, held->saves.fd());
  if (!game) {
    running_->store(false);
    return std::unexpected(LaunchError::start_failed(game.error()));
  }

  start_detached([events = std::move(events), game = std::make_shared<RunningGame>(*std::move(game)),
                  program = program.string(), args = std::move(args), dir = paths.runtime_dir,
                  offload = choice.prime_offload, running = running_, deadline = options_.relay_deadline,
                  join_request = paths.saves_folder / kJoinRequestFile, held = std::move(held)]() mutable {
    ExitInfo info = watch_game(events, std::move(*game), program, args, dir, offload, deadline, held->saves.fd());
    // A room code the game never took would be joined by the next start.
    std::error_code ignored;
    fs::remove(join_request, ignored);
    // Idle before the end is told, so a page reacting to it can start again.
    held.reset();
    running->store(false);
    events->exit(info);
  });
  return {};
}

}  // namespace tolva::runtime
