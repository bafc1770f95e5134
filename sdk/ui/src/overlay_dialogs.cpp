/*
 * Draws the ImGui overlays: frame rates, the captured log, settings, achievements and the unlock
 * toast. Each dialog builds its window anew in OnDraw, and ImGui::End runs whatever Begin
 * returned, as ImGui requires. The console keeps its own copy of the log and refreshes it when the
 * sink's generation changes. The toast works through a locked queue: Push appends events, while
 * OnDraw times the front one and then removes it.
 */
#include "rex/ui/overlay_dialogs.h"

#include <map>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/runtime.h"
#include "rex/ui/imgui_drawer.h"

namespace rex::ui {
namespace {

// Keeps ImGui's ini file out of it, so the placement coded in each dialog holds at every start.
constexpr ImGuiWindowFlags kOverlayFlags = ImGuiWindowFlags_NoSavedSettings;

// Trace and debug share the grey, error and critical the red; info has no case and takes the
// near-white default.
ImVec4 LevelColour(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
    case spdlog::level::debug: return {0.6f, 0.6f, 0.6f, 1};
    case spdlog::level::warn: return {1.0f, 0.8f, 0.3f, 1};
    case spdlog::level::err:
    case spdlog::level::critical: return {1.0f, 0.4f, 0.4f, 1};
    default: return {0.9f, 0.9f, 0.9f, 1};
  }
}

}  // namespace

DebugOverlayDialog::DebugOverlayDialog(ImGuiDrawer* drawer, std::function<FrameStats()> provider)
    : ImGuiDialog(drawer), provider_(std::move(provider)) {}

DebugOverlayDialog::~DebugOverlayDialog() { log::core()->debug("Debug overlay hidden"); }

// An empty provider is allowed: OnDraw then prints that there are no statistics. The swap takes no
// lock against OnDraw, so call both on the same thread.
void DebugOverlayDialog::SetFrameStatsProvider(std::function<FrameStats()> provider) {
  provider_ = std::move(provider);
}

void DebugOverlayDialog::OnShow() { log::core()->debug("Debug overlay shown"); }

void DebugOverlayDialog::OnDraw(ImGuiIO& io) {
  ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.6f);
  // Without NoInputs the box would take clicks meant for what lies under it.
  constexpr ImGuiWindowFlags flags = kOverlayFlags | ImGuiWindowFlags_NoDecoration |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin("##debug_overlay", nullptr, flags)) {
    // The check avoids a division by zero while ImGui has no rate yet; 50 fps gives 1000 / 50 = 20
    // ms.
    ImGui::Text("UI %.1f fps (%.2f ms)", io.Framerate, io.Framerate > 0 ? 1000.0f / io.Framerate : 0.0f);
    if (provider_) {
      // One snapshot serves the text and the log line, so their figures agree.
      const FrameStats stats = provider_();
      ImGui::Text("Guest %.1f fps (%.2f ms), frame %llu", stats.frames_per_second, stats.frame_time_ms,
                  static_cast<unsigned long long>(stats.frame_count));
      // Once a showing, so a log tells what the overlay gave.
      if (!guest_logged_ && stats.frame_count > 0) {
        guest_logged_ = true;
        log::core()->info("Debug overlay: guest {:.1f} fps ({:.2f} ms), frame {}", stats.frames_per_second,
                          stats.frame_time_ms, stats.frame_count);
      }
    } else {
      ImGui::TextUnformatted("Guest: no frame statistics");
    }
  }
  ImGui::End();
}

ConsoleDialog::ConsoleDialog(ImGuiDrawer* drawer, std::shared_ptr<LogCaptureSink> sink)
    : ImGuiDialog(drawer), sink_(std::move(sink)) {}

ConsoleDialog::~ConsoleDialog() { log::core()->debug("Console overlay hidden"); }

void ConsoleDialog::OnShow() { log::core()->debug("Console overlay shown"); }

void ConsoleDialog::OnDraw(ImGuiIO& io) {
  if (sink_ && sink_->generation() != seen_generation_) {
    // The generation is noted before the copy: a change between the two steps still differs on the
    // next frame and brings another copy. Noted afterwards, that change could be missed.
    seen_generation_ = sink_->generation();
    sink_->CopyEntries(entries_);
  }
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(io.DisplaySize.x, io.DisplaySize.y * 0.45f), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.85f);
  if (ImGui::Begin("Console", nullptr, kOverlayFlags | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoCollapse)) {
    // Read before the rows are submitted, to learn whether the reader was at the end. Someone who
    // scrolled up is left there; a log too short to scroll compares 0 with 0 and counts as at the
    // end.
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(entries_.size()));
    // Only the visible rows are submitted, so a long log costs no more to draw than a short one.
    // The clipper takes all rows to be equally high.
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const LogEntry& e = entries_[static_cast<std::size_t>(i)];
        ImGui::PushStyleColor(ImGuiCol_Text, LevelColour(e.level));
        // Printed unformatted, so a percent sign in a log line is not read as a format.
        ImGui::TextUnformatted(e.text.c_str(), e.text.c_str() + e.text.size());
        ImGui::PopStyleColor();
      }
    }
    // Has to follow the rows, as it scrolls to the current cursor position, which is now the end
    // of the list.
    if (at_bottom) ImGui::SetScrollHereY(1.0f);
  }
  ImGui::End();
}

SettingsDialog::SettingsDialog(ImGuiDrawer* drawer, std::filesystem::path config_path,
                               std::function<void()> close_action)
    : ImGuiDialog(drawer), config_path_(std::move(config_path)), close_action_(std::move(close_action)) {}

SettingsDialog::~SettingsDialog() { log::core()->debug("Settings overlay hidden"); }

void SettingsDialog::OnShow() { log::core()->debug("Settings overlay shown"); }

void SettingsDialog::OnDraw(ImGuiIO& io) {
  // The pivot of one half centres the window on that point. Set only on appearing, so the user can
  // move and resize it afterwards.
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(640, 420), ImGuiCond_Appearing);
  if (ImGui::Begin("Settings", nullptr, kOverlayFlags)) {
    ImGui::TextDisabled("%s", config_path_.string().c_str());
    // Rebuilt every frame, so changed values show at once. The map sorts categories by name, the
    // empty one first; flags keep the order of ListFlags within theirs.
    std::map<std::string, std::vector<const cvar::FlagEntry*>> by_category;
    for (const cvar::FlagEntry* f : cvar::ListFlags())
      if (!f->debug_only) by_category[f->category].push_back(f);
    // The negative height leaves one row free under the scrolling list for the button.
    if (ImGui::BeginChild("##flags", ImVec2(0, -ImGui::GetFrameHeightWithSpacing()))) {
      for (const auto& [category, flags] : by_category) {
        if (!ImGui::CollapsingHeader(category.empty() ? "General" : category.c_str())) continue;
        for (const cvar::FlagEntry* f : flags) {
          const std::string value = cvar::GetFlagByName(f->name);
          ImGui::Text("%s = %s", f->name.c_str(), value.c_str());
          if (!f->description.empty() && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", f->description.c_str());
        }
      }
    }
    ImGui::EndChild();
    // Button must stay the left operand: it draws the button as well as testing it, so it shows
    // even without a close action.
    if (ImGui::Button("Quit") && close_action_) close_action_();
  }
  ImGui::End();
}

AchievementsOverlayDialog::AchievementsOverlayDialog(ImGuiDrawer* drawer, ImmediateDrawer* immediate,
                                                     Runtime* runtime,
                                                     system::AchievementManager* achievements)
    : ImGuiDialog(drawer), immediate_(immediate), runtime_(runtime), achievements_(achievements) {}

AchievementsOverlayDialog::~AchievementsOverlayDialog() {
  log::core()->debug("Achievements overlay hidden");
}

void AchievementsOverlayDialog::OnShow() { log::core()->debug("Achievements overlay shown"); }

void AchievementsOverlayDialog::OnDraw(ImGuiIO& io) {
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(520, 420), ImGuiCond_Appearing);
  if (ImGui::Begin("Achievements", nullptr, kOverlayFlags)) {
    // A missing manager gives an empty list and so the same message as a title without
    // achievements.
    const auto entries = achievements_ ? achievements_->List() : std::vector<system::AchievementManager::Entry>{};
    if (entries.empty()) ImGui::TextDisabled("This title has no achievements.");
    for (const auto& e : entries) {
      const bool unlocked = e.unlocked_at.has_value();
      ImGui::TextColored(unlocked ? ImVec4(1, 0.85f, 0.3f, 1) : ImVec4(0.6f, 0.6f, 0.6f, 1), "%s %s (%u G)",
                         unlocked ? "[x]" : "[ ]", e.info.label.c_str(), e.info.gamerscore);
      // A locked achievement shows its unachieved text; an unlocked one, or one whose unachieved
      // text is empty, shows the normal description.
      const std::string& text = unlocked || e.info.unachieved_description.empty()
                                    ? e.info.description
                                    : e.info.unachieved_description;
      if (!text.empty()) ImGui::TextWrapped("    %s", text.c_str());
    }
  }
  ImGui::End();
}

AchievementNotificationDialog::AchievementNotificationDialog(ImGuiDrawer* drawer, ImmediateDrawer* immediate,
                                                             Runtime* runtime)
    : ImGuiDialog(drawer), immediate_(immediate), runtime_(runtime) {}

AchievementNotificationDialog::~AchievementNotificationDialog() = default;

// Asks for further frames while a toast is queued, since OnDraw needs them to count its time and
// take it down.
bool AchievementNotificationDialog::NeedsContinuousPaint() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

void AchievementNotificationDialog::Push(const system::AchievementEvent& event) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(event);
  }
  // Outside the lock, so a paint that reaches OnDraw can take the mutex. Without a window the
  // event just waits in the queue.
  if (imgui_drawer() && imgui_drawer()->window()) imgui_drawer()->window()->RequestPaint();
}

void AchievementNotificationDialog::OnDraw(ImGuiIO& io) {
  system::AchievementEvent front;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    front = queue_.front();
  }
  // Negative means no toast is up yet. The first frame sets 0 and ignores DeltaTime, which may
  // span an idle gap: frames of 0.02 s count 0, 0.02, 0.04.
  shown_for_ = shown_for_ < 0 ? 0 : shown_for_ + io.DeltaTime;
  if (shown_for_ >= kShowSeconds) {
    std::lock_guard lock(mutex_);
    // Still the event copied above, because Push only appends and nothing else here erases.
    queue_.erase(queue_.begin());
    shown_for_ = -1;
    return;
  }
  // The pivot is the middle of the bottom edge: on a 1280x720 display it sits at (640, 680).
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y - 40), ImGuiCond_Always,
                          ImVec2(0.5f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.8f);
  constexpr ImGuiWindowFlags flags = kOverlayFlags | ImGuiWindowFlags_NoDecoration |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin("##achievement_toast", nullptr, flags)) {
    ImGui::TextUnformatted("Achievement unlocked");
    ImGui::Text("%s - %u G", front.achievement.label.c_str(), front.achievement.gamerscore);
  }
  ImGui::End();
}

}  // namespace rex::ui
