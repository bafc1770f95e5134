#pragma once
// The ImGui layer of a window: one ImGui context, fed from the window's input
// and drawn by the presenter at its order; it draws the live dialogs each frame.
#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <imgui.h>

#include "rex/ui/presenter.h"
#include "rex/ui/window.h"

namespace rex::ui {

class ImGuiDialog;
class ImmediateDrawer;
class ImmediateTexture;

// The layer's own style values, handed to the style callback with ImGui's.
struct Style {
  float font_size = 13.0f;
  float overlay_alpha = 0.85f;
  ImVec4 accent{0.26f, 0.59f, 0.98f, 1.0f};
};

// A run of text a frame drew, read back from its draw data: what a player sees.
struct DrawnText {
  std::string text;  // UTF-8; a gap between glyphs the width of a space is a space
  ImVec2 pos;        // the pen where it starts, in pixels
  float size = 0;    // font size in pixels
  ImU32 color = 0;
};

// The texts the glyph quads of `data` draw with the fonts of `atlas`, in
// drawing order, each run along one line in one colour and size.
std::vector<DrawnText> ReadDrawnTexts(const ImDrawData& data, const ImFontAtlas& atlas);

// From a thread other than the UI thread: the texts of the next frame the
// newest live drawer draws; nothing when it draws none within `wait`.
std::optional<std::vector<DrawnText>> NextFrameTexts(std::chrono::milliseconds wait);

class ImGuiDrawer final : public UIDrawer, public WindowInputListener, public WindowListener {
 public:
  using FontCallback = std::function<void(ImFontAtlas*)>;
  using StyleCallback = std::function<void(ImGuiStyle&, Style&)>;
  using Clock = std::function<double()>;  // seconds

  ImGuiDrawer(Window* window, std::uint32_t order, FontCallback font_callback = {},
              StyleCallback style_callback = {});
  ~ImGuiDrawer() override;

  void SetPresenter(Presenter* presenter);
  void SetImmediateDrawer(ImmediateDrawer* drawer);
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  Window* window() const { return window_; }
  ImGuiContext* context() const { return context_; }
  const Style& style() const { return style_; }
  std::size_t dialog_count() const;
  // ImGui wants the mouse (over one of its windows); read from any thread.
  bool WantCaptureMouse() const { return want_capture_mouse_; }
  // Characters drawn so far that the font atlas had no glyph for (counted
  // once the atlas has the replacement character's glyph).
  std::size_t fallback_glyphs_drawn() const { return fallback_glyphs_drawn_; }

  // One ImGui frame: input, every live dialog's OnDraw (bottom group, then
  // those drawn on top, each in creation order), closes, then rendering into
  // `target` when given. The presenter calls it through Draw; a drawer without
  // presenter runs it only when asked (headless use).
  void RunFrame(ImmediateDrawer* target, std::uint32_t width, std::uint32_t height);

  // UIDrawer
  void Draw(UIDrawContext& context) override;
  bool NeedsContinuousPaint() const override;

  // WindowInputListener: feeds ImGui, never consumes (binds still see keys).
  void OnKeyDown(KeyEvent& e) override;
  void OnKeyUp(KeyEvent& e) override;
  void OnKeyChar(KeyEvent& e) override;
  void OnMouseDown(MouseEvent& e) override;
  void OnMouseMove(MouseEvent& e) override;
  void OnMouseUp(MouseEvent& e) override;
  void OnMouseWheel(MouseEvent& e) override;
  // WindowListener
  void OnResize(UIEvent& e) override;
  void OnGotFocus(UIEvent& e) override;
  void OnLostFocus(UIEvent& e) override;

 private:
  friend class ImGuiDialog;
  void AddDialog(ImGuiDialog* dialog);
  void RemoveDialog(ImGuiDialog* dialog);
  // One input event as the window delivered it, waiting for its frame.
  struct QueuedInput {
    enum class Kind : std::uint8_t { kKey, kButton, kPosition, kWheel, kText };
    Kind kind;
    bool down = false;
    int code = 0;                // key index or mouse button
    std::uint32_t modifiers = 0;  // of a key event
    ImVec2 value;                // pointer position or wheel steps
    std::string text;
  };
  void EnsureFonts();
  void CountFallbackGlyphs(const ImDrawData* data);
  void KeyChange(const KeyEvent& e, bool down);
  void Queue(QueuedInput input);
  // Hands ImGui the queued events in order, up to the first that would undo
  // or blur one already given this frame; the rest wait for the next frame.
  void ApplyQueuedInput(ImGuiIO& io);
  // Hands the frame's texts to whoever asked for them.
  struct TextRequest;
  friend std::optional<std::vector<DrawnText>> NextFrameTexts(std::chrono::milliseconds wait);
  std::shared_ptr<TextRequest> RequestFrameTexts();
  void AnswerTextRequests(const ImDrawData* data);

  Window* window_;
  std::uint32_t order_;
  FontCallback font_callback_;
  StyleCallback style_callback_;
  Clock clock_;
  double last_time_ = -1;
  Style style_;
  ImGuiContext* context_ = nullptr;
  Presenter* presenter_ = nullptr;
  ImmediateDrawer* immediate_drawer_ = nullptr;
  std::unique_ptr<ImmediateTexture> font_texture_;
  bool fonts_built_ = false;
  std::vector<ImVec2> fallback_corners_;
  std::atomic<std::size_t> fallback_glyphs_drawn_{0};

  mutable std::mutex dialogs_mutex_;
  std::vector<ImGuiDialog*> dialogs_;  // creation order
  bool in_frame_ = false;
  std::atomic<int> input_frames_{0};
  std::atomic<bool> want_capture_mouse_{false};
  // ImGui 1.86 reads input as a state per frame; events wait here so that a
  // press and release in one frame, or Shift+Tab, each reach it in order.
  mutable std::mutex input_mutex_;
  std::deque<QueuedInput> input_;
  std::mutex text_requests_mutex_;
  std::vector<std::shared_ptr<TextRequest>> text_requests_;
};

}  // namespace rex::ui
