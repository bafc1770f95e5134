// A headless launcher for command tests: the real frame and managed state,
// a data folder of its own, and scripted dialogs that a test can hold open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "commands/frame.h"
#include "commands/table.h"
#include "diagnostics/bodies.h"
#include "disc_image/testing/temp_dir.h"
#include "shell/headless.h"
#include "updater/updater.h"
#include "vastrel/bodies.h"
#include "vastrel/event_generation.h"
#include "vastrel/vastrel.h"

namespace tolva::commands::testing {

namespace fs = std::filesystem;
using json = nlohmann::json;
using disc_image::fixture::TempDir;

// Answers dialogs in order (cancel when none is left). While closed, every
// dialog waits until the test opens the gate.
class ScriptedDialogs final : public shell::DialogProvider {
 public:
  // The request is recorded before the wait, so a test can read it while the dialog is still held.
  // The answer is taken only once the gate is open, so it may be queued while the dialog waits.
  // With several dialogs held, the order in which they wake decides which one gets which answer.
  shell::DialogAnswer file(shell::DialogKind kind, const shell::DialogOptions& options) override {
    std::unique_lock lock(mutex_);
    kinds.push_back(kind);
    options_.push_back(options);
    ++waiting_;
    // The gate and wait_for_waiting share one condition variable, so this must be notify_all:
    // notify_one could wake another held dialog and leave the test asleep.
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
    --waiting_;
    if (answers_.empty()) return std::optional<shell::FileItem>();
    auto next = std::move(answers_.front());
    answers_.pop_front();
    return next;
  }
  shell::Result<bool> message(const std::string&, const shell::MessageOptions&) override { return true; }

  void answer(shell::DialogAnswer a) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(a));
  }
  void close_gate() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void open_gate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Whether `n` dialogs are waiting at the gate together, within `limit`.
  bool wait_for_waiting(int n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // With the gate open, a dialog raises and lowers the count under a single hold of the lock, so
    // one that passes straight through is never counted here.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return waiting_ >= n; });
  }
  std::vector<shell::DialogOptions> options() {
    std::lock_guard lock(mutex_);
    return options_;
  }

  std::vector<shell::DialogKind> kinds;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
  std::deque<shell::DialogAnswer> answers_;
  std::vector<shell::DialogOptions> options_;
};

inline shell::Context test_context() {
  shell::Context c;
  c.package = shell::PackageInfo{"Tolva Launcher", "0.6.14", *shell::parse_version("0.6.14"),
                                 "com.dunmere3tolva.launcher", "", "tolva-launcher"};
  shell::WindowOptions main;
  main.label = "main";
  main.visible = false;
  c.windows.push_back(main);
  c.grants = [](std::string_view, const shell::Caller&) { return false; };
  return c;
}

struct Launcher {
  // `adjust` may add facilities, seams and settings before the shell starts.
  using Adjust = std::function<void(shell::Builder&, shell::Context&)>;
  explicit Launcher(Services services = {}, std::span<const CommandRow> table = command_table(),
                    std::map<std::string, std::string> more_env = {}, std::shared_ptr<shell::Clock> clock = nullptr,
                    Adjust adjust = {})
      : env(make_env(std::move(more_env))) {
    // Replaces an env that the caller put in Services, so the commands and the managed state look
    // up the same variables.
    services.env = env;
    frame = std::make_shared<Frame>(std::move(services), table);
    shell::Builder b;
    manage_state(b, env);
    // The setup and dispatch callbacks each hold their own share of the frame, so it lives as long
    // as either of them.
    b.setup([f = frame](shell::App& app) -> shell::Result<> {
      f->attach(app);
      return {};
    });
    b.dispatcher([f = frame](shell::CommandCall& call) { return f->dispatch(call); });
    b.dialog_provider(dialogs);
    b.data_dir(data());
    if (clock) b.clock(std::move(clock));
    auto context = test_context();
    // Runs after the defaults above and before the builder and the context are moved into the
    // shell, the last point at which either can change.
    if (adjust) adjust(b, context);
    shell = std::make_unique<shell::HeadlessShell>(std::move(b), std::move(context));
  }

  // Joins the folder that make_env gives as XDG_DATA_HOME with the identifier from test_context; a
  // change to one of them has to be made here too.
  fs::path data() const { return dir / "data" / "com.dunmere3tolva.launcher"; }
  fs::path home() const { return dir / "home"; }

  // An error from the shell itself is folded into an answer with ok false, so tests check it the
  // same way as an error that a command returns.
  shell::Answer invoke(const std::string& name, json args = json::object()) {
    auto a = shell->invoke(name, std::move(args));
    if (!a) return {false, a.error()};
    return *a;
  }

  settings::Env make_env(std::map<std::string, std::string> more) {
    // Set after the caller's variables, so these two win over entries of the same name. A name
    // that is not in the map gives nullopt; the lookup never falls back to the environment of the
    // test process.
    more["XDG_DATA_HOME"] = (dir / "data").string();
    more["HOME"] = home().string();
    return [vars = std::move(more)](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }

  // Declaration order matters: make_env uses dir while env is being initialized, so dir must come
  // first. The shell is last and so is destroyed first, while the frame, the dialogs and the
  // folder still exist.
  TempDir dir;
  settings::Env env;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  std::shared_ptr<Frame> frame;
  std::unique_ptr<shell::HeadlessShell> shell;
};

}  // namespace tolva::commands::testing
