// The game process supervisor: starts the built game program as a child of
// the launcher, relays its output lines, starts it again when it asks, and
// lets at most one game started through it run at a time. It never stops a
// running game: the game ends on its own.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gpus/gpus.h"
#include "host_env/command.h"
#include "process/events.h"
#include "process/finished_queue.h"

namespace tolva::runtime {

// How long the end of a game waits for the last output lines.
inline constexpr std::chrono::milliseconds kRelayDeadline = std::chrono::seconds(2);
// The exit status with which the game asks to be started again.
inline constexpr int kRestartStatus = 75;
// The room code handed to a running game, in its saves folder; meant for that
// game only, so it goes when the game ends.
inline constexpr std::string_view kJoinRequestFile = "vastrel-join-request.txt";

struct LaunchPaths {
  std::filesystem::path runtime_dir;
  std::filesystem::path saves_folder;
  std::filesystem::path cache_dir;
  std::optional<std::filesystem::path> game_folder;
};

// The downloadable-content arguments for the runtime folder, the game folder
// and the saves folder.
using DlcArguments = std::function<std::vector<std::string>(
    const std::filesystem::path& runtime_dir, const std::optional<std::filesystem::path>& game_folder,
    const std::filesystem::path& saves_folder)>;

std::vector<std::string> launch_arguments(const LaunchPaths& paths, const gpus::LaunchChoice& choice,
                                          const DlcArguments& dlc_arguments = {});

// One started child. Owned by the watcher thread.
struct RunningGame {
  FinishedQueue::Receiver finished;
  int relays = 0;
  os::Child child;

  // Waits for the child, then up to `relay_deadline` for its relay threads.
  ExitInfo wait(std::chrono::milliseconds relay_deadline);
};

// `saves_lock`: the saves folder's lock, handed to the child (-1: none).
std::expected<RunningGame, std::string> spawn_game(const std::shared_ptr<GameEvents>& events,
                                                   const std::string& program, const std::vector<std::string>& args,
                                                   const std::filesystem::path& working_dir, bool prime_offload,
                                                   int saves_lock = -1);

// The body of one relay thread; `fd` is its pipe, closed at the end.
void relay_lines(std::shared_ptr<GameEvents> events, int fd, std::string stream, FinishedQueue::Sender finished);

// Waits for the game, starting it again as often as it asks; the final end.
ExitInfo watch_game(const std::shared_ptr<GameEvents>& events, RunningGame game, const std::string& program,
                    const std::vector<std::string>& args, const std::filesystem::path& working_dir,
                    bool prime_offload, std::chrono::milliseconds relay_deadline = kRelayDeadline,
                    int saves_lock = -1);

class GameProcess {
 public:
  struct Options {
    std::chrono::milliseconds relay_deadline = kRelayDeadline;
    DlcArguments dlc_arguments;  // none: no downloadable content
  };

  GameProcess() = default;
  explicit GameProcess(Options options) : options_(std::move(options)) {}

  // Returns once the child has started; a watcher thread does the rest.
  std::expected<void, LaunchError> launch_with(std::shared_ptr<GameEvents> events, const LaunchPaths& paths,
                                               const gpus::LaunchChoice& choice,
                                               const std::vector<std::string>& extra_args);

  // From a claim until the watcher has seen the game's final end.
  bool running() const { return running_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
  Options options_;
};

}  // namespace tolva::runtime
