// The launcher's self-update: the phases an update moves through, the update
// under way and its record across the restart, the update window that shows
// it while the launcher window is hidden, the start's check with its
// watchdog, and the check and install the pages drive.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace spdlog {
class logger;
}

namespace tolva::updater {

inline constexpr std::string_view kLogTarget = "tolva_launcher_lib::updater";
std::shared_ptr<spdlog::logger> logger();

enum class UpdatePhase { check, download, verify, install, restart, game };

std::string_view phase_name(UpdatePhase phase);
// The six lower-case names, or an object whose only key is one of them with
// a null value; none for anything else.
std::optional<UpdatePhase> phase_from(const nlohmann::json& value);
void to_json(nlohmann::ordered_json& j, UpdatePhase phase);

struct PendingUpdate {
  std::string from;
  std::string to;  // empty while the start's check has found nothing
  std::vector<std::string> notes;
  UpdatePhase phase = UpdatePhase::check;

  bool operator==(const PendingUpdate&) const = default;
};
void to_json(nlohmann::ordered_json& j, const PendingUpdate& update);
// Compact JSON, no line end.
std::string to_text(const PendingUpdate& update);
// All four keys, each once (unknown keys ignored), or an array of the four
// values in order; nothing but white space after it.
std::expected<PendingUpdate, std::string> parse_pending(std::string_view text);

struct UpdateInfo {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::vector<std::string> items;

  bool operator==(const UpdateInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const UpdateInfo& info);

struct Progress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};
void to_json(nlohmann::ordered_json& j, const Progress& progress);

// The update under way, guarded by one lock that is held only to copy or
// swap the record.
class UpdateState {
 public:
  std::optional<PendingUpdate> get() const;
  void set(std::optional<PendingUpdate> update);
  std::optional<PendingUpdate> take();
  // Empties the state only while it holds the start's check; whether it did.
  bool take_if_checking();
  // One install at a time: false when one is already running.
  bool begin_install() { return !installing_.exchange(true); }
  void end_install() { installing_ = false; }

 private:
  std::atomic<bool> installing_{false};
  mutable std::mutex mutex_;
  std::optional<PendingUpdate> update_;
};

inline constexpr std::string_view kPendingFile = "update-pending.json";
inline constexpr std::string_view kUpdateWindow = "update";
inline constexpr std::chrono::seconds kCheckWatchdog{45};
inline constexpr std::string_view kGameRunning = "the game is running: close it to update the launcher";
inline constexpr std::string_view kNoUpdate = "no update available";
inline constexpr std::string_view kInstalling = "the launcher update is already being installed";

// The update window's attributes.
shell::WindowOptions update_window();

// "update-pending.json" in the application data folder; the shell's error
// text when the folder cannot be resolved. Touches nothing on disk.
shell::Result<std::filesystem::path> pending_file(const shell::App& app);

// Moves the record to `phase`, stores a copy, then announces the phase.
void enter(const shell::App& app, PendingUpdate& update, UpdatePhase phase);

// Shows (creating when needed) and focuses the update window, hides "main".
shell::Result<> open_window(const shell::App& app);
// Shows, restores and focuses "main", then closes the update window.
void close_window(const shell::App& app);
// Ends whatever the update window shows; answers the record that was held.
std::optional<PendingUpdate> finish(const shell::App& app);
// Finishes only while the start's check is open; whether it did.
bool end_check(const shell::App& app);

// The start's check: phase "check", the update window, its close handler and
// a 45 s watchdog. Does nothing while an update is held.
void open_check(const shell::App& app);
// Adopts the pending-update file of the running version after a restart;
// removes one that does not apply.
void resume(const shell::App& app);
// Writes the record with phase "game" to the pending-update file (through a
// temporary file); the error text when that fails.
std::optional<std::string> write_pending(const shell::App& app, const PendingUpdate& update);
// Writes the record as write_pending does and restarts; answers only when that fails, with the error text (or with
// none when a test's restart handler came back).
std::optional<std::string> restart_into(const shell::App& app, const PendingUpdate& update);

// The command bodies: is an update offered, and install it.
shell::Result<std::optional<UpdateInfo>> check(const shell::App& app);
// Answers only on failure, with the error text, after cleaning up (none:
// a test's restart handler came back).
std::optional<std::string> install(const shell::App& app, bool game_running);

}  // namespace tolva::updater
