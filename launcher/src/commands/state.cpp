#include "commands/state.h"

#include <spdlog/spdlog.h>

#include "process/supervisor.h"

namespace tolva {

std::uint64_t VastrelEvents::move_on() {
  std::lock_guard lock(waker_->mutex);
  auto now = generation.fetch_add(1) + 1;
  waker_->changed.notify_all();
  return now;
}

void VastrelEvents::wait(shell::Clock& clock, shell::Clock::duration d, std::uint64_t mine) {
  auto woke = std::make_shared<bool>(false);
  clock.wake_at(clock.now() + d, [waker = waker_, woke] {
    std::lock_guard lock(waker->mutex);
    *woke = true;
    waker->changed.notify_all();
  });
  std::unique_lock lock(waker_->mutex);
  waker_->changed.wait(lock, [&] { return *woke || generation.load() != mine; });
}

std::optional<std::filesystem::path> LastDiagnostic::get() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void LastDiagnostic::set(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

namespace updater {

void to_json(nlohmann::ordered_json& j, const PendingUpdate& u) {
  j = {{"from", u.from}, {"to", u.to}, {"notes", u.notes}, {"phase", u.phase}};
}

std::optional<PendingUpdate> UpdateState::get() const {
  std::lock_guard lock(mutex_);
  return update_;
}

void UpdateState::set(std::optional<PendingUpdate> update) {
  std::lock_guard lock(mutex_);
  update_ = std::move(update);
}

std::optional<PendingUpdate> UpdateState::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(update_, std::nullopt);
}

void close_window(const shell::App& app) {
  if (auto main = app.window("main")) {
    main->show();
    main->set_focus();
  }
  if (auto update = app.window("update")) update->close();
}

std::optional<PendingUpdate> finish(const shell::App& app) {
  auto state = app.state<UpdateState>();
  auto was = state ? state->take() : std::nullopt;
  if (auto data = app.app_data_dir()) {
    std::error_code ignored;
    std::filesystem::remove(*data / kPendingFile, ignored);
  }
  close_window(app);
  return was;
}

bool end_check(const shell::App& app) {
  auto state = app.state<UpdateState>();
  if (!state) return false;
  auto now = state->get();
  if (!now || now->phase != "check") return false;
  finish(app);
  return true;
}

}  // namespace updater

namespace commands {

void manage_state(shell::Builder& builder, const settings::Env& env) {
  builder.manage(std::make_shared<runtime::GameProcess>())
      .manage(std::make_shared<vastrel::Vastrel>(env))
      .manage(std::make_shared<VastrelEvents>())
      .manage(std::make_shared<LastDiagnostic>())
      .manage(std::make_shared<updater::UpdateState>());
}

}  // namespace commands

}  // namespace tolva
