// What the launcher tells its pages about the game program: the records of
// its output and its end, the refusal of a launch, and the sink through which
// the supervisor reports.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolva::runtime {

struct OutputLine {
  std::string line;    // without its line ending
  std::string stream;  // "stdout" or "stderr"

  bool operator==(const OutputLine&) const = default;
};
void to_json(nlohmann::ordered_json& j, const OutputLine& line);

struct ExitInfo {
  std::optional<std::int32_t> code;  // none: a signal ended the game, or waiting for it failed
  bool success = false;              // exited with status 0

  bool operator==(const ExitInfo&) const = default;
};
void to_json(nlohmann::ordered_json& j, const ExitInfo& info);

struct LaunchError {
  enum class Kind { runtime_missing, already_running, saves_unavailable, start_failed };
  Kind kind;
  std::string detail;  // for saves_unavailable and start_failed

  static LaunchError runtime_missing() { return {Kind::runtime_missing, {}}; }
  static LaunchError already_running() { return {Kind::already_running, {}}; }
  static LaunchError saves_unavailable(std::string detail) { return {Kind::saves_unavailable, std::move(detail)}; }
  static LaunchError start_failed(std::string detail) { return {Kind::start_failed, std::move(detail)}; }

  bool operator==(const LaunchError&) const = default;
};
// {"kind":"alreadyRunning"} or {"kind":"startFailed","detail":"..."}: the
// rejection of a launching command. The detail is made valid UTF-8, so the
// value always serialises.
void to_json(nlohmann::ordered_json& j, const LaunchError& error);

// Where the supervisor reports one game. Called from several threads at
// once; never blocks for long and never fails.
class GameEvents {
 public:
  virtual ~GameEvents() = default;
  virtual void exit(const ExitInfo& info) = 0;  // once per successful launch
  virtual void output(OutputLine line) = 0;
  virtual void restart() = 0;
};

// A launcher window as the launch path uses it.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::expected<bool, std::string> is_minimized() const = 0;
  virtual void minimize() const = 0;
  virtual void unminimize() const = 0;
  virtual void set_focus() const = 0;
};

// The application shell's handle as the launch path uses it: events to every
// page and the windows by label. Usable from any thread.
class App {
 public:
  virtual ~App() = default;
  virtual std::expected<void, std::string> emit(std::string_view name,
                                                const nlohmann::ordered_json& payload) const = 0;
  virtual std::unique_ptr<Window> window(std::string_view label) const = 0;  // null when absent
};

// Sends one event to the pages; a failure is dropped.
void send(const App& app, std::string_view name, const nlohmann::ordered_json& payload);

// The launcher's sink: "game-output", "game-exit" and "game-restart" to the
// pages, and after the end the launcher window "main" back from minimized.
class AppEvents final : public GameEvents {
 public:
  explicit AppEvents(std::shared_ptr<const App> app) : app_(std::move(app)) {}
  void exit(const ExitInfo& info) override;
  void output(OutputLine line) override;
  void restart() override;

 private:
  std::shared_ptr<const App> app_;
};

}  // namespace tolva::runtime
