#include "rex/ui/imgui_drawer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <unordered_map>

#include <imgui_internal.h>

#include "rex/logging.h"
#include "rex/ui/imgui_dialog.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/wide_characters.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::ui {
namespace {

// Frames drawn after input, so ImGui settles hover and click states.
constexpr int kFramesAfterInput = 2;
// Characters a font may grow by at run time: a long friends list of names in
// several scripts, with the atlas texture still a few megabytes.
constexpr std::size_t kMaxGrownGlyphs = 2048;
// The atlas is built again at most this often (seconds) while characters arrive.
constexpr double kGrowthInterval = 0.1;
// A probe's corner is its font's probe corner moved by the character's low
// byte in units in the last place of U and its high byte in those of V: far
// below a texel, inside a blank square of the atlas.
constexpr int kProbeSquare = 4;

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void MapKeys(ImGuiIO& io) {
  io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
  io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
  io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
  io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
  io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
  io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
  io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
  io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
  io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
  io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
  io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
  io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
  io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
  io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
  io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
  io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
  io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
  io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
  io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
  io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
  io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

// The dialog whose OnDraw runs on this thread.
thread_local const ImGuiDialog* t_drawing = nullptr;

// The live drawers, newest last, for the texts a test reads back.
std::mutex g_drawers_mutex;
std::vector<ImGuiDrawer*> g_drawers;

}  // namespace

std::vector<DrawnText> ReadDrawnTexts(const ImDrawData& data, const ImFontAtlas& atlas) {
  // A glyph quad starts at its glyph's top-left texture corner, which no two
  // glyphs of an atlas share.
  struct Glyph {
    const ImFontGlyph* glyph;
    float font_size;
    float space;  // a space's advance in the glyph's font
  };
  auto corner = [](float u, float v) {
    return std::uint64_t{std::bit_cast<std::uint32_t>(u)} << 32 | std::bit_cast<std::uint32_t>(v);
  };
  std::unordered_map<std::uint64_t, Glyph> glyphs;
  for (const ImFont* font : atlas.Fonts) {
    const ImFontGlyph* space = font->FindGlyphNoFallback(' ');
    const float advance = space && space->AdvanceX > 0 ? space->AdvanceX : font->FontSize / 4;
    for (const ImFontGlyph& g : font->Glyphs)
      if (g.Visible && g.U1 != g.U0) glyphs.try_emplace(corner(g.U0, g.V0), Glyph{&g, font->FontSize, advance});
  }
  std::vector<DrawnText> texts;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
    bool in_run = false;
    float next_pen = 0, top = 0, scale = 0, space = 0;
    for (int i = 0; i + 3 < v.Size;) {
      auto found = glyphs.find(corner(v[i].uv.x, v[i].uv.y));
      const ImFontGlyph* g = found == glyphs.end() ? nullptr : found->second.glyph;
      // ImFont::RenderText's quad: top-left, top-right, bottom-right, bottom-left.
      if (!g || v[i + 2].uv.x != g->U1 || v[i + 2].uv.y != g->V1 || v[i + 1].pos.y != v[i].pos.y ||
          v[i + 3].pos.x != v[i].pos.x) {
        in_run = false;
        ++i;
        continue;
      }
      const float width = g->X1 - g->X0, height = g->Y1 - g->Y0;
      const float s = width > 0 ? (v[i + 1].pos.x - v[i].pos.x) / width
                                : height > 0 ? (v[i + 3].pos.y - v[i].pos.y) / height : 0;
      const float pen = v[i].pos.x - g->X0 * s;
      const float line = v[i].pos.y - g->Y0 * s;
      const float size = found->second.font_size * s;
      const float slack = 0.01f * size + 0.01f;
      int spaces = -1;
      if (in_run && v[i].col == texts.back().color && std::abs(s - scale) <= 0.001f * scale &&
          std::abs(line - top) <= slack && pen >= next_pen - slack) {
        spaces = static_cast<int>(std::lround((pen - next_pen) / (space * s)));
        // Farther apart it is another text on the same line.
        if (spaces > 3) spaces = -1;
      }
      if (spaces < 0) {
        texts.push_back({{}, ImVec2(pen, line), size, v[i].col});
        spaces = 0;
      }
      texts.back().text.append(static_cast<std::size_t>(spaces), ' ');
      const char32_t wide = WideCharacterOf(g->Codepoint);
      AppendUtf8(texts.back().text, wide ? wide : g->Codepoint);
      in_run = true;
      next_pen = pen + g->AdvanceX * s;
      top = line;
      scale = s;
      space = found->second.space;
      i += 4;
    }
  }
  return texts;
}

ImFont* FontForSize(ImFont* font, float size) {
  if (!font || !ImGui::GetCurrentContext()) return font;
  const ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
  if (fonts.Size < 2 || font != fonts[0]) return font;
  // Up to a quarter larger than its raster a font still looks sharp.
  if (size <= font->FontSize * 1.25f) return font;
  // The smallest larger raster that is sharp at the size, else the largest.
  ImFont* sharp = nullptr;
  ImFont* largest = font;
  for (int i = 1; i < fonts.Size; ++i) {
    ImFont* larger = fonts[i];
    if (larger->FontSize <= font->FontSize) continue;
    if (larger->FontSize * 1.25f >= size && (!sharp || larger->FontSize < sharp->FontSize)) sharp = larger;
    if (larger->FontSize > largest->FontSize) largest = larger;
  }
  return sharp ? sharp : largest;
}

struct ImGuiDrawer::TextRequest {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::vector<DrawnText>> texts;
};

std::shared_ptr<ImGuiDrawer::TextRequest> ImGuiDrawer::RequestFrameTexts() {
  if (!window_) return nullptr;
  auto request = std::make_shared<TextRequest>();
  {
    std::lock_guard lock(text_requests_mutex_);
    text_requests_.push_back(request);
  }
  window_->app_context().CallInUIThread([window = window_, alive = window_->lifetime()] {
    if (auto live = alive.lock(); live && *live) window->RequestPaint();
  });
  return request;
}

void ImGuiDrawer::AnswerTextRequests(const ImDrawData* data) {
  std::vector<std::shared_ptr<TextRequest>> requests;
  {
    std::lock_guard lock(text_requests_mutex_);
    requests.swap(text_requests_);
  }
  if (requests.empty()) return;
  const std::vector<DrawnText> texts = data ? ReadDrawnTexts(*data, *ImGui::GetIO().Fonts) : std::vector<DrawnText>{};
  for (const auto& request : requests) {
    std::lock_guard lock(request->mutex);
    request->texts = texts;
    request->answered.notify_all();
  }
}

std::optional<std::vector<DrawnText>> NextFrameTexts(std::chrono::milliseconds wait) {
  std::shared_ptr<ImGuiDrawer::TextRequest> request;
  {
    std::lock_guard lock(g_drawers_mutex);
    if (!g_drawers.empty()) request = g_drawers.back()->RequestFrameTexts();
  }
  if (!request) return std::nullopt;
  std::unique_lock lock(request->mutex);
  request->answered.wait_for(lock, wait, [&] { return request->texts.has_value(); });
  return request->texts;
}

ImGuiDrawer::ImGuiDrawer(Window* window, std::uint32_t order, FontCallback font_callback,
                         StyleCallback style_callback)
    : window_(window),
      order_(order),
      font_callback_(std::move(font_callback)),
      style_callback_(std::move(style_callback)),
      clock_(SteadySeconds) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // overlay layout is not saved
  io.LogFilename = nullptr;
  io.BackendPlatformName = "rex_sdl2";
  io.BackendRendererName = "rex_immediate";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  MapKeys(io);
  ImGui::StyleColorsDark();
  if (style_callback_) style_callback_(ImGui::GetStyle(), style_);
  if (previous) ImGui::SetCurrentContext(previous);
  if (window_) {
    window_->AddListener(this);
    window_->AddInputListener(this, order_);
  }
  std::lock_guard lock(g_drawers_mutex);
  g_drawers.push_back(this);
}

ImGuiDrawer::~ImGuiDrawer() {
  {
    std::lock_guard lock(g_drawers_mutex);
    std::erase(g_drawers, this);
  }
  if (presenter_) presenter_->RemoveUIDrawer(this);
  if (window_) {
    window_->RemoveInputListener(this);
    window_->RemoveListener(this);
  }
  {
    // Dialogs still registered belong to their creators; they must not reach
    // back into a drawer that is gone.
    std::lock_guard lock(dialogs_mutex_);
    for (ImGuiDialog* d : dialogs_) d->drawer_ = nullptr;
    dialogs_.clear();
  }
  font_texture_.reset();
  if (ImGui::GetCurrentContext() == context_) ImGui::SetCurrentContext(nullptr);
  ImGui::DestroyContext(context_);
}

void ImGuiDrawer::SetPresenter(Presenter* presenter) {
  if (presenter_ == presenter) return;
  if (presenter_) presenter_->RemoveUIDrawer(this);
  presenter_ = presenter;
  if (presenter_) presenter_->AddUIDrawer(this, order_);
  if (window_) window_->RequestPaint();
}

void ImGuiDrawer::SetImmediateDrawer(ImmediateDrawer* drawer) {
  if (immediate_drawer_ == drawer) return;
  immediate_drawer_ = drawer;
  // The font texture belongs to the drawer that made it.
  font_texture_.reset();
  fonts_built_ = false;
}

std::size_t ImGuiDrawer::dialog_count() const {
  std::lock_guard lock(dialogs_mutex_);
  return dialogs_.size();
}

void ImGuiDrawer::AddDialog(ImGuiDialog* dialog) {
  {
    std::lock_guard lock(dialogs_mutex_);
    dialogs_.push_back(dialog);
  }
  input_frames_ = kFramesAfterInput;
  if (window_) window_->RequestPaint();
}

void ImGuiDrawer::RemoveDialog(ImGuiDialog* dialog) {
  std::lock_guard lock(dialogs_mutex_);
  std::erase(dialogs_, dialog);
}

void ImGuiDrawer::SetGlyphFinder(GlyphFinder finder) {
  glyph_finder_ = std::move(finder);
  unavailable_.assign(0x10000, false);
  fonts_built_ = false;
}

ImGuiDrawer::GrownGlyphs ImGuiDrawer::grown_glyphs() const {
  std::lock_guard lock(grown_mutex_);
  return grown_;
}

void ImGuiDrawer::EnsureFonts() {
  if (fonts_built_) return;
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  if (font_callback_) {
    GrownGlyphs grown = grown_glyphs();
    font_callback_(io.Fonts, grown);
  }
  if (io.Fonts->Fonts.empty()) {
    ImFontConfig config;
    config.SizePixels = style_.font_size;
    io.Fonts->AddFontDefault(&config);
  }
  // A blank square per font, where its probes point.
  std::vector<int> marks;
  if (glyph_finder_)
    for (int i = 0; i < io.Fonts->Fonts.Size; ++i) marks.push_back(io.Fonts->AddCustomRectRegular(kProbeSquare, kProbeSquare));
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  font_texture_.reset();
  if (immediate_drawer_ && pixels) {
    font_texture_ = immediate_drawer_->CreateTexture(static_cast<std::uint32_t>(width),
                                                     static_cast<std::uint32_t>(height), pixels);
  }
  io.Fonts->SetTexID(font_texture_ ? font_texture_->imgui_id() : nullptr);
  InstallProbes(marks);
  last_build_ = clock_();
  growth_pending_ = false;
  // The replacement character's glyph is what ImGui draws for a character
  // the atlas lacks; its corner marks such a character in the draw data.
  fallback_corners_.clear();
  for (const ImFont* font : io.Fonts->Fonts)
    if (font->FallbackGlyph && font->FallbackChar == 0xFFFD)
      fallback_corners_.emplace_back(font->FallbackGlyph->U0, font->FallbackGlyph->V0);
  // The texture holds the pixels now, and the glyphs their places in it.
  if (font_texture_) {
    io.Fonts->ClearInputData();
    io.Fonts->ClearTexData();
  }
  fonts_built_ = true;
}

void ImGuiDrawer::InstallProbes(const std::vector<int>& marks) {
  probes_.clear();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (marks.empty() || atlas->TexWidth <= 0 || atlas->TexHeight <= 0) return;
  for (int f = 0; f < atlas->Fonts.Size && f < static_cast<int>(marks.size()); ++f) {
    ImFont* font = atlas->Fonts[f];
    const ImFontAtlasCustomRect* square = atlas->GetCustomRectByIndex(marks[static_cast<std::size_t>(f)]);
    if (!font->FallbackGlyph || !square || !square->IsPacked()) {
      probes_.push_back({});
      continue;
    }
    const float u0 = (square->X + 1.0f) / atlas->TexWidth, v0 = (square->Y + 1.0f) / atlas->TexHeight;
    const float u1 = (square->X + 2.0f) / atlas->TexWidth, v1 = (square->Y + 2.0f) / atlas->TexHeight;
    probes_.push_back({std::bit_cast<std::uint32_t>(u0), std::bit_cast<std::uint32_t>(v0)});
    auto moved = [](float value, unsigned ulps) {
      return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) + ulps);
    };
    const ImFontGlyph fallback = *font->FallbackGlyph;
    const std::size_t fallback_index = static_cast<std::size_t>(font->FallbackGlyph - font->Glyphs.Data);
    std::size_t grown = 0;
    if (f < static_cast<int>(grown_.size())) grown = grown_[static_cast<std::size_t>(f)].size();
    font->GrowIndex(0x10000);
    font->Glyphs.reserve(0xFFFE);
    for (unsigned c = 0x20; c <= 0xFFFF && font->Glyphs.Size < 0xFFFE; ++c) {
      if (c >= 0xD800 && c < 0xE000) continue;  // surrogates never reach a font
      if (font->IndexAdvanceX[static_cast<int>(c)] < 0) font->IndexAdvanceX[static_cast<int>(c)] = font->FallbackAdvanceX;
      if (font->IndexLookup[static_cast<int>(c)] != static_cast<ImWchar>(-1) || unavailable_[c] ||
          grown >= kMaxGrownGlyphs)
        continue;
      ImFontGlyph probe = fallback;
      probe.Colored = 0;
      probe.Visible = 1;
      probe.Codepoint = 0xFFFD;  // what the frame draws in its place
      probe.U0 = moved(u0, c & 0xFF);
      probe.U1 = moved(u1, c & 0xFF);
      probe.V0 = moved(v0, c >> 8);
      probe.V1 = moved(v1, c >> 8);
      font->IndexLookup[static_cast<int>(c)] = static_cast<ImWchar>(font->Glyphs.Size);
      font->Glyphs.push_back(probe);
    }
    font->FallbackGlyph = &font->Glyphs[static_cast<int>(fallback_index)];
  }
}

bool ImGuiDrawer::GrowByProbes(const ImDrawData* data) {
  if (probes_.empty() || !data || !glyph_finder_) return false;
  std::vector<std::vector<char32_t>> met(probes_.size());
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& vertex : data->CmdLists[l]->VtxBuffer) {
      const std::uint32_t u = std::bit_cast<std::uint32_t>(vertex.uv.x);
      for (std::size_t f = 0; f < probes_.size(); ++f) {
        const Probe& p = probes_[f];
        if (p.u == 0 || u - p.u > 0xFF) continue;
        const std::uint32_t dv = std::bit_cast<std::uint32_t>(vertex.uv.y) - p.v;
        if (dv > 0xFF) continue;
        if (const char32_t c = dv << 8 | (u - p.u); c >= 0x20) met[f].push_back(c);
      }
    }
  bool grew = false;
  std::lock_guard lock(grown_mutex_);
  if (grown_.size() < met.size()) grown_.resize(met.size());
  for (std::size_t f = 0; f < met.size(); ++f) {
    std::sort(met[f].begin(), met[f].end());
    met[f].erase(std::unique(met[f].begin(), met[f].end()), met[f].end());
    for (char32_t c : met[f]) {
      grew = true;
      if (unavailable_[c]) continue;
      // One grown already and still a probe: the face's file lacks it after all.
      const bool again = std::find(grown_[f].begin(), grown_[f].end(), c) != grown_[f].end();
      if (!again && grown_[f].size() < kMaxGrownGlyphs && glyph_finder_(c)) {
        grown_[f].push_back(c);
      } else {
        unavailable_[c] = true;
      }
    }
  }
  if (grew) growth_pending_ = true;
  return grew;
}

void ImGuiDrawer::CountFallbackGlyphs(const ImDrawData* data) {
  if (fallback_corners_.empty() || !data) return;
  std::size_t count = 0;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      for (const ImVec2& corner : fallback_corners_)
        if (v.uv.x == corner.x && v.uv.y == corner.y) ++count;
  if (count == 0) return;
  if (fallback_glyphs_drawn_.fetch_add(count) == 0)
    rex::log::core()->warn("A dialog drew {} characters that the font atlas has no glyph for", count);
}

void ImGuiDrawer::Draw(UIDrawContext& context) {
  RunFrame(context.immediate ? context.immediate : immediate_drawer_, context.width, context.height);
}

bool ImGuiDrawer::NeedsContinuousPaint() const {
  if (input_frames_ > 0 || growth_pending_) return true;
  std::lock_guard lock(dialogs_mutex_);
  return std::any_of(dialogs_.begin(), dialogs_.end(),
                     [](const ImGuiDialog* d) { return d->NeedsContinuousPaint() || d->close_requested(); });
}

void ImGuiDrawer::RunFrame(ImmediateDrawer* target, std::uint32_t width, std::uint32_t height) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  const double now = clock_();
  if (growth_pending_ && (now - last_build_ >= kGrowthInterval || now < last_build_)) fonts_built_ = false;
  EnsureFonts();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = last_time_ < 0 ? 1.0f / 60 : std::max(1e-4f, static_cast<float>(now - last_time_));
  last_time_ = now;
  if (input_frames_ > 0) --input_frames_;
  ApplyQueuedInput(io);

  ImGui::NewFrame();
  std::vector<ImGuiDialog*> order;
  {
    std::lock_guard lock(dialogs_mutex_);
    for (ImGuiDialog* d : dialogs_)
      if (!d->DrawsOnTop()) order.push_back(d);
    for (ImGuiDialog* d : dialogs_)
      if (d->DrawsOnTop()) order.push_back(d);
  }
  // The topmost open dialog that reads input is the one that gets it. One
  // that opens over another the player is using gets it once it has been
  // drawn on top; in its first frame neither acts, so a press meant for the
  // one beneath reaches nobody.
  const ImGuiDialog* input_owner = nullptr;
  bool beneath = false;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (!(*it)->TakesInput() || (*it)->close_requested()) continue;
    if (!input_owner) {
      input_owner = *it;
    } else {
      beneath = true;
      break;
    }
  }
  if (input_owner && beneath && !input_owner->shown_) input_owner = nullptr;
  for (ImGuiDialog* d : order) d->has_input_ = !d->TakesInput() || d == input_owner;
  in_frame_ = true;
  for (ImGuiDialog* d : order) {
    if (d->close_requested()) continue;
    if (!d->shown_) {
      d->shown_ = true;
      d->OnShow();
    }
    t_drawing = d;
    d->OnDraw(io);
    t_drawing = nullptr;
  }
  in_frame_ = false;
  ImGui::Render();
  CountFallbackGlyphs(ImGui::GetDrawData());
  // A frame that drew characters the atlas is about to get is not what a
  // player sees for long: the texts wait for the frame after.
  if (!GrowByProbes(ImGui::GetDrawData())) AnswerTextRequests(ImGui::GetDrawData());
  want_capture_mouse_ = io.WantCaptureMouse;
  if (target) target->RenderDrawData(ImGui::GetDrawData());

  // Closes take effect once every OnDraw of the frame has returned.
  std::vector<ImGuiDialog*> closed;
  {
    std::lock_guard lock(dialogs_mutex_);
    for (ImGuiDialog* d : dialogs_)
      if (d->close_requested()) closed.push_back(d);
    std::erase_if(dialogs_, [](ImGuiDialog* d) { return d->close_requested(); });
  }
  for (ImGuiDialog* d : closed) {
    d->drawer_ = nullptr;
    d->OnClose();
    delete d;
  }
  ImGui::SetCurrentContext(previous == context_ ? context_ : previous);
}

void ImGuiDrawer::Queue(QueuedInput input) {
  {
    std::lock_guard lock(input_mutex_);
    // Pointer moves between two other events are one move.
    if (input.kind == QueuedInput::Kind::kPosition && !input_.empty() &&
        input_.back().kind == QueuedInput::Kind::kPosition) {
      input_.back().value = input.value;
    } else {
      input_.push_back(std::move(input));
    }
    // A drawer whose frames stopped keeps the newest events only.
    constexpr std::size_t kMaxQueued = 1024;
    while (input_.size() > kMaxQueued) input_.pop_front();
  }
  input_frames_ = kFramesAfterInput;
}

void ImGuiDrawer::ApplyQueuedInput(ImGuiIO& io) {
  using Kind = QueuedInput::Kind;
  std::lock_guard lock(input_mutex_);
  std::bitset<IM_ARRAYSIZE(io.KeysDown)> keys_changed;
  unsigned buttons_changed = 0;
  bool typed = false;
  std::uint32_t frame_modifiers = 0;
  bool modifiers_given = false;
  while (!input_.empty()) {
    QueuedInput& e = input_.front();
    if (e.kind == Kind::kKey) {
      // A key is read with the modifiers held when it changed.
      if (keys_changed.test(e.code) || typed || buttons_changed ||
          (modifiers_given && e.modifiers != frame_modifiers))
        break;
      io.KeysDown[e.code] = e.down;
      keys_changed.set(e.code);
      frame_modifiers = e.modifiers;
      modifiers_given = true;
      io.KeyShift = e.modifiers & kModShift;
      io.KeyCtrl = e.modifiers & kModCtrl;
      io.KeyAlt = e.modifiers & kModAlt;
      io.KeySuper = e.modifiers & kModSuper;
    } else if (e.kind == Kind::kButton) {
      if (buttons_changed & (1u << e.code)) break;
      io.MouseDown[e.code] = e.down;
      buttons_changed |= 1u << e.code;
    } else if (e.kind == Kind::kPosition) {
      // A click lands where the button went down.
      if (buttons_changed) break;
      io.MousePos = e.value;
    } else if (e.kind == Kind::kWheel) {
      if (buttons_changed) break;
      io.MouseWheelH += e.value.x;
      io.MouseWheel += e.value.y;
    } else {
      if (keys_changed.any() || buttons_changed) break;
      io.AddInputCharactersUTF8(e.text.c_str());
      typed = true;
    }
    input_.pop_front();
  }
  if (!input_.empty()) input_frames_ = kFramesAfterInput;
}

void ImGuiDrawer::KeyChange(const KeyEvent& e, bool down) {
  const auto code = static_cast<int>(e.key);
  // Modifier changes ride on key events: a key outside ImGui's table still
  // carries them.
  Queue({.kind = QueuedInput::Kind::kKey,
         .down = down,
         .code = code > 0 && code < static_cast<int>(IM_ARRAYSIZE(ImGuiIO::KeysDown)) ? code : 0,
         .modifiers = e.modifiers});
}

void ImGuiDrawer::OnKeyDown(KeyEvent& e) { KeyChange(e, true); }
void ImGuiDrawer::OnKeyUp(KeyEvent& e) { KeyChange(e, false); }

void ImGuiDrawer::OnKeyChar(KeyEvent& e) { Queue({.kind = QueuedInput::Kind::kText, .text = e.text}); }

namespace {
int ButtonIndex(MouseEvent::Button b) {
  switch (b) {
    case MouseEvent::Button::kLeft: return 0;
    case MouseEvent::Button::kRight: return 1;
    case MouseEvent::Button::kMiddle: return 2;
    case MouseEvent::Button::kX1: return 3;
    case MouseEvent::Button::kX2: return 4;
    default: return -1;
  }
}
}  // namespace

void ImGuiDrawer::OnMouseMove(MouseEvent& e) {
  // Window coordinates to the physical pixels ImGui draws in.
  const float scale = window_ ? static_cast<float>(window_->GetDpi()) / Window::kBaseDpi : 1.0f;
  Queue({.kind = QueuedInput::Kind::kPosition, .value = ImVec2(e.x * scale, e.y * scale)});
}

void ImGuiDrawer::OnMouseDown(MouseEvent& e) {
  OnMouseMove(e);
  if (int i = ButtonIndex(e.button); i >= 0) Queue({.kind = QueuedInput::Kind::kButton, .down = true, .code = i});
}

void ImGuiDrawer::OnMouseUp(MouseEvent& e) {
  OnMouseMove(e);
  if (int i = ButtonIndex(e.button); i >= 0) Queue({.kind = QueuedInput::Kind::kButton, .down = false, .code = i});
}

void ImGuiDrawer::OnMouseWheel(MouseEvent& e) {
  Queue({.kind = QueuedInput::Kind::kWheel,
         .value = ImVec2(static_cast<float>(e.scroll_x), static_cast<float>(e.scroll_y))});
}

void ImGuiDrawer::OnResize(UIEvent&) { input_frames_ = kFramesAfterInput; }

void ImGuiDrawer::OnGotFocus(UIEvent&) { input_frames_ = kFramesAfterInput; }

void ImGuiDrawer::OnLostFocus(UIEvent&) {
  // Keys released while another window had focus never arrive.
  {
    std::lock_guard lock(input_mutex_);
    input_.clear();
  }
  ImGuiIO& io = context_->IO;
  std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
  std::fill(std::begin(io.MouseDown), std::end(io.MouseDown), false);
  io.KeyShift = io.KeyCtrl = io.KeyAlt = io.KeySuper = false;
}

bool DrawingDialogHasInput() { return !t_drawing || t_drawing->HasInput(); }

ImGuiDialog::ImGuiDialog(ImGuiDrawer* drawer) : drawer_(drawer) {
  if (drawer_) drawer_->AddDialog(this);
}

ImGuiDialog::~ImGuiDialog() {
  if (drawer_) drawer_->RemoveDialog(this);
}

}  // namespace rex::ui
