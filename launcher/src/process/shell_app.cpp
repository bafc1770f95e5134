/*
 * Adapts the application shell's handle and windows to the App and Window interfaces the launch
 * path works against, forwarding each call to a shell object held by value. It also answers
 * whether a game is running, from the GameProcess kept in the shell's state.
 */
#include "process/shell_app.h"

#include "process/supervisor.h"

namespace tolva::runtime {
namespace {

class ShellWindow final : public Window {
 public:
  explicit ShellWindow(shell::Window window) : window_(std::move(window)) {}
  std::expected<bool, std::string> is_minimized() const override { return window_.is_minimized(); }
  void minimize() const override { window_.minimize(); }
  void unminimize() const override { window_.unminimize(); }
  void set_focus() const override { window_.set_focus(); }

 private:
  shell::Window window_;
};

class ShellApp final : public App {
 public:
  explicit ShellApp(shell::App app) : app_(std::move(app)) {}
  std::expected<void, std::string> emit(std::string_view name, const nlohmann::ordered_json& payload) const override {
    return app_.emit(name, payload);
  }
  std::unique_ptr<Window> window(std::string_view label) const override {
    auto window = app_.window(label);
    // Callers of App::window test for a null pointer, so the shell's empty result becomes one.
    if (!window) return nullptr;
    return std::make_unique<ShellWindow>(*std::move(window));
  }

 private:
  shell::App app_;
};

}  // namespace

std::shared_ptr<const App> shell_app(shell::App app) { return std::make_shared<ShellApp>(std::move(app)); }

bool game_running(const shell::App& app) { return app.state<GameProcess>()->running(); }

}  // namespace tolva::runtime
