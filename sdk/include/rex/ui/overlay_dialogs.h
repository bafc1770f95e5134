/*
 * Gives the dialogs one shape: each takes the ImGuiDrawer in its constructor and overrides OnDraw,
 * while what it shows comes from outside, through a statistics function, a shared log sink, a
 * config path or an achievement manager. Unlock toasts arrive the other way round: Push hands an
 * event to the dialog, which keeps a queue of them behind its own mutex. The toggled dialogs are
 * final, whereas the toast dialog can be derived from, with Push virtual and two of its pointers
 * protected.
 */
#pragma once
// The layer's own overlay dialogs that the application's key binds toggle.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rex/system/achievements.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/log_capture_sink.h"

namespace rex {
class Runtime;
}

namespace rex::ui {

class ImmediateDrawer;

struct FrameStats {
  double frames_per_second = 0;
  double frame_time_ms = 0;
  std::uint64_t frame_count = 0;
};

class DebugOverlayDialog final : public ImGuiDialog {
 public:
  DebugOverlayDialog(ImGuiDrawer* drawer, std::function<FrameStats()> provider);
  ~DebugOverlayDialog() override;
  void SetFrameStatsProvider(std::function<FrameStats()> provider);
  bool has_provider() const { return static_cast<bool>(provider_); }
  void OnShow() override;
  void OnDraw(ImGuiIO& io) override;

 private:
  std::function<FrameStats()> provider_;
  bool guest_logged_ = false;
};

class ConsoleDialog final : public ImGuiDialog {
 public:
  ConsoleDialog(ImGuiDrawer* drawer, std::shared_ptr<LogCaptureSink> sink);
  ~ConsoleDialog() override;
  void OnShow() override;
  void OnDraw(ImGuiIO& io) override;

 private:
  std::shared_ptr<LogCaptureSink> sink_;
  std::vector<LogEntry> entries_;
  // Starts at the largest value, which a sink counting up from 0 does not report at first, so the
  // first comparison differs and the entries are copied even from an empty log.
  std::uint64_t seen_generation_ = ~std::uint64_t{0};
};

class SettingsDialog final : public ImGuiDialog {
 public:
  SettingsDialog(ImGuiDrawer* drawer, std::filesystem::path config_path,
                 std::function<void()> close_action);
  ~SettingsDialog() override;
  void OnShow() override;
  void OnDraw(ImGuiIO& io) override;

 private:
  std::filesystem::path config_path_;
  std::function<void()> close_action_;
};

class AchievementsOverlayDialog final : public ImGuiDialog {
 public:
  AchievementsOverlayDialog(ImGuiDrawer* drawer, ImmediateDrawer* immediate, Runtime* runtime,
                            system::AchievementManager* achievements);
  ~AchievementsOverlayDialog() override;
  void OnShow() override;
  void OnDraw(ImGuiIO& io) override;

 private:
  ImmediateDrawer* immediate_;
  Runtime* runtime_;
  system::AchievementManager* achievements_;
};

// A plain toast for each unlock. Push may be called from any thread.
class AchievementNotificationDialog : public ImGuiDialog {
 public:
  AchievementNotificationDialog(ImGuiDrawer* drawer, ImmediateDrawer* immediate, Runtime* runtime);
  ~AchievementNotificationDialog() override;
  bool NeedsContinuousPaint() const override;
  bool DrawsOnTop() const override { return true; }
  void OnDraw(ImGuiIO& io) override;
  virtual void Push(const system::AchievementEvent& event);

 protected:
  ImmediateDrawer* immediate_;
  Runtime* runtime_;

 private:
  static constexpr double kShowSeconds = 5.0;
  // Mutable so that const methods such as NeedsContinuousPaint can lock it as well; Push may run
  // beside them on another thread.
  mutable std::mutex mutex_;
  std::vector<system::AchievementEvent> queue_;
  double shown_for_ = -1;  // seconds the front toast has been shown; -1 = none
};

}  // namespace rex::ui
