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

// The font to draw `font`'s texts at `size` pixels with: for the atlas's
// first font, the larger raster of it added after it that suits the size
// (titles drawn sharp rather than scaled up); any other font itself.
ImFont* FontForSize(ImFont* font, float size);

class ImGuiDrawer final : public UIDrawer, public WindowInputListener, public WindowListener {
 public:
  // The characters each font of the atlas (in the order the fonts were added)
  // has met at run time beyond those it was made with.
  using GrownGlyphs = std::vector<std::vector<char32_t>>;
  // Adds the fonts to the atlas, each with its grown characters.
  using FontCallback = std::function<void(ImFontAtlas*, const GrownGlyphs&)>;
  // Whether an installed face draws a character the atlas lacks.
  using GlyphFinder = std::function<bool(char32_t)>;
  using StyleCallback = std::function<void(ImGuiStyle&, Style&)>;
  using Clock = std::function<double()>;  // seconds

  ImGuiDrawer(Window* window, std::uint32_t order, FontCallback font_callback = {},
              StyleCallback style_callback = {});
  ~ImGuiDrawer() override;

  void SetPresenter(Presenter* presenter);
  void SetImmediateDrawer(ImmediateDrawer* drawer);
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // With a finder the atlas grows: a character a dialog draws that its font
  // lacks draws blank for a frame, then from the face the finder found, or as
  // the replacement character when none has it.
  void SetGlyphFinder(GlyphFinder finder);
  // The characters the fonts grew by so far, per font.
  GrownGlyphs grown_glyphs() const;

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
  // Lets each character the atlas lacks draw as a blank glyph of its own, so
  // that the frame's draw data names it.
  void InstallProbes(const std::vector<int>& marks);
  // The characters the frame drew as probes: grows the atlas by them.
  bool GrowByProbes(const ImDrawData* data);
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
  GlyphFinder glyph_finder_;
  mutable std::mutex grown_mutex_;
  GrownGlyphs grown_;
  std::vector<bool> unavailable_;  // per character: no face draws it, or the atlas is full
  struct Probe {
    std::uint32_t u = 0, v = 0;  // bits of the top-left corner of the font's probe U+0000
  };
  std::vector<Probe> probes_;  // per font
  std::atomic<bool> growth_pending_{false};
  double last_build_ = -1;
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
