// The "null" GPU plugin: no guest GPU emulation; its presenter clears the
// window and draws the UI drawers through an SDL2 renderer (accelerated when
// the machine has one, SDL's software renderer otherwise).
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "rex/logging.h"
#include "rex/perf.h"
#include "rex/system/graphics_system.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"

namespace rex::system {
namespace {

class SDLPresenter final : public ui::Presenter {
 public:
  ~SDLPresenter() override { DestroyRenderer(); }

  void AttachWindow(ui::Window* window) override {
    if (window_ == window) return;
    DestroyRenderer();
    window_ = window;
    attached_.store(window);
  }

  void DetachWindow(ui::Window* window) override {
    if (window_ != window) return;
    DestroyRenderer();
    window_ = nullptr;
    attached_.store(nullptr);
  }

  // A guest frame swapped: the window shows it (requests coalesce on the UI thread).
  void GuestFrame() {
    if (ui::Window* window = attached_.load()) window->RequestPaint();
  }

  void Paint(ui::Window& window) override {
    if (&window != window_ || !EnsureRenderer()) return;
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    drawer_.BindRenderer(renderer_);
    ui::UIDrawContext context{&drawer_, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    DrawUIDrawers(context);
    // Before the present, while the frame is still in the back buffer.
    if (capture_wanted_.load() > captured_) Capture(w, h);
    SDL_RenderPresent(renderer_);
    frame_width_.store(static_cast<std::uint32_t>(w));
    frame_height_.store(static_cast<std::uint32_t>(h));
    // The frame's time is the time since the previous present; there is no guest GPU.
    const auto now = std::chrono::steady_clock::now();
    if (last_present_) {
      perf::SetCounter(perf::CounterId::kFrameTimeUs,
                       std::chrono::duration_cast<std::chrono::microseconds>(now - *last_present_).count());
    }
    last_present_ = now;
    perf::EndFrame();
    if (AnyDrawerNeedsContinuousPaint()) window.RequestPaint();
  }

  SDL_Renderer* renderer() const { return renderer_; }

  // The next frame painted, as the window shows it; on the UI thread, or when
  // no frame comes within a second, the last one captured.
  bool CaptureGuestOutput(ui::RawImage& out) override {
    out = {};
    std::unique_lock lock(capture_mutex_);
    ui::Window* window = attached_.load();
    if (window && !window->app_context().IsInUIThread()) {
      const std::uint64_t wanted = capture_wanted_.fetch_add(1) + 1;
      window->app_context().CallInUIThread([window, alive = window->lifetime()] {
        if (auto live = alive.lock(); live && *live) window->RequestPaint();
      });
      capture_done_.wait_for(lock, std::chrono::seconds(1), [&] { return captured_ >= wanted; });
    }
    if (frame_.width == 0 || frame_.height == 0) return false;
    out = frame_;
    return true;
  }

  // The window's frame, the one render target this plugin holds.
  std::uint64_t FrameBytes() const { return std::uint64_t{frame_width_.load()} * frame_height_.load() * 4; }

 private:
  bool EnsureRenderer() {
    if (renderer_) return true;
    if (!window_ || !window_->sdl_window()) return false;
    renderer_ = SDL_CreateRenderer(window_->sdl_window(), -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_->sdl_window(), -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      if (!failure_logged_) {
        log::core()->error("Presenter: no SDL renderer for the window: {}", SDL_GetError());
        failure_logged_ = true;
      }
      return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    return true;
  }

  // On the UI thread, in Paint.
  void Capture(int w, int h) {
    ui::RawImage image;
    if (w > 0 && h > 0) {
      image.width = static_cast<std::uint32_t>(w);
      image.height = static_cast<std::uint32_t>(h);
      image.stride = image.width * 4;
      image.data.resize(image.stride * image.height);
      // ABGR8888 lies in memory as R, G, B, A.
      if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, image.data.data(),
                               static_cast<int>(image.stride)) != 0) {
        log::core()->warn("Presenter: cannot read the frame back: {}", SDL_GetError());
        image = {};
      }
    }
    std::lock_guard lock(capture_mutex_);
    if (image.width != 0) frame_ = std::move(image);
    captured_ = capture_wanted_.load();
    capture_done_.notify_all();
  }

  void DestroyRenderer() {
    drawer_.BindRenderer(nullptr);
    if (renderer_) {
      ui::SDLImmediateDrawer::ReleaseRendererTextures(renderer_);
      SDL_DestroyRenderer(renderer_);
    }
    renderer_ = nullptr;
  }

  ui::Window* window_ = nullptr;
  // The same, for other threads.
  std::atomic<ui::Window*> attached_{nullptr};
  SDL_Renderer* renderer_ = nullptr;
  // Draws the frame's UI for drawers that have no immediate drawer of their own.
  ui::SDLImmediateDrawer drawer_;
  bool failure_logged_ = false;
  std::optional<std::chrono::steady_clock::time_point> last_present_;
  std::atomic<std::uint32_t> frame_width_{0}, frame_height_{0};
  // Captures: asked for (a count), delivered up to, and the last frame read.
  std::mutex capture_mutex_;
  std::condition_variable capture_done_;
  std::atomic<std::uint64_t> capture_wanted_{0};
  std::uint64_t captured_ = 0;
  ui::RawImage frame_;
};

// The made-up shader compiles a test game asks for, on a thread of their own.
class ShaderCompiles {
 public:
  ~ShaderCompiles() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  void Queue(std::uint32_t count, std::chrono::milliseconds each) {
    if (count == 0) return;
    {
      std::lock_guard lock(mutex_);
      progress_.queued += count;
      progress_.total_queued += count;
      each_ = each;
      if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    }
    wake_.notify_all();
  }
  IGraphicsSystem::ShaderCompilation Progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }

 private:
  // One at a time; a batch counts from its first compile until the queue is empty.
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || progress_.done < progress_.queued; });
      if (stopping_) return;
      if (wake_.wait_for(lock, each_, [&] { return stopping_; })) return;
      ++progress_.done;
      ++progress_.total_done;
      if (progress_.done == progress_.queued) progress_.queued = progress_.done = 0;
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  IGraphicsSystem::ShaderCompilation progress_;
  std::chrono::milliseconds each_{0};
  bool stopping_ = false;
  std::thread worker_;
};

// Immediate drawers of this plugin draw into whatever renderer the presenter
// binds for the frame, so they get it from the draw context.
class NullProvider final : public GraphicsProvider {
 public:
  std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawer() override {
    return std::make_unique<ui::SDLImmediateDrawer>();
  }
};

class NullGraphicsSystem;
// The live null graphics systems, for the layer's free functions: the
// latest made is the one that answers.
std::mutex g_live_mutex;
std::vector<NullGraphicsSystem*> g_live;

// The console's GPU memory this plugin stands in for: the 512 MiB the GPU
// shares with the CPU and the 10 MiB of EDRAM.
constexpr std::uint64_t kSharedMemoryBytes = 512ull << 20;
constexpr std::uint64_t kEdramBytes = 10ull << 20;

class NullGraphicsSystem final : public IGraphicsSystem {
 public:
  NullGraphicsSystem() {
    std::lock_guard lock(g_live_mutex);
    g_live.push_back(this);
  }
  ~NullGraphicsSystem() override {
    std::lock_guard lock(g_live_mutex);
    std::erase(g_live, this);
  }
  std::uint32_t Setup(ui::WindowedAppContext&) override { return 0; }
  ui::Presenter* presenter() override { return &presenter_; }
  GraphicsProvider* provider() override { return &provider_; }
  void InitializeShaderStorage(const std::filesystem::path& cache_root, std::uint32_t title_id,
                               bool) override {
    // No guest shaders without GPU emulation; the folder is still made so the
    // storage layout is the same for every plugin.
    std::error_code ec;
    std::filesystem::create_directories(cache_root / "shaders" / "shareable", ec);
    log::core()->debug("Shader storage for title {:08X} under {}", title_id, cache_root.string());
  }
  ShaderCompilation GetShaderCompilation() const override { return compiles_.Progress(); }

  void QueueCompiles(std::uint32_t count, std::chrono::milliseconds each) { compiles_.Queue(count, each); }
  void GuestFrame() { presenter_.GuestFrame(); }
  // What it holds: the drawers' textures, the window's frame and a pipeline
  // for each shader compiled.
  GpuMemoryStats MemoryStats() const {
    GpuMemoryStats stats;
    stats.textures = static_cast<std::uint64_t>(ui::ImmediateDrawer::LiveTextureCount());
    stats.texture_bytes = ui::ImmediateDrawer::LiveTextureBytes();
    stats.render_target_bytes = presenter_.FrameBytes();
    stats.render_targets = stats.render_target_bytes ? 1 : 0;
    stats.shaders = stats.pipelines = compiles_.Progress().total_done;
    stats.shared_memory_bytes = kSharedMemoryBytes;
    stats.edram_bytes = kEdramBytes;
    stats.published = true;
    return stats;
  }

 private:
  SDLPresenter presenter_;
  NullProvider provider_;
  ShaderCompiles compiles_;
};

}  // namespace

GpuMemoryStats GetGpuMemoryStats() {
  std::lock_guard lock(g_live_mutex);
  return g_live.empty() ? GpuMemoryStats{} : g_live.back()->MemoryStats();
}

void PresentGuestFrame() {
  std::lock_guard lock(g_live_mutex);
  if (!g_live.empty()) g_live.back()->GuestFrame();
}

bool QueueNullShaderCompiles(std::uint32_t count, std::chrono::milliseconds each) {
  std::lock_guard lock(g_live_mutex);
  if (g_live.empty()) return false;
  g_live.back()->QueueCompiles(count, each);
  return true;
}

std::unique_ptr<IGraphicsSystem> LoadGpuPlugin(std::string_view name, std::string_view) {
  if (name == "null") return std::make_unique<NullGraphicsSystem>();
  // The launcher asks for the console GPU plugin by its usual name; this layer
  // has no guest GPU emulation, so the same presenter serves it.
  if (name == "xenos") {
    log::core()->info("GPU plugin 'xenos' runs without guest GPU emulation in this build");
    return std::make_unique<NullGraphicsSystem>();
  }
  log::core()->error("Unknown GPU plugin '{}' (this build offers: null, xenos)", name);
  return nullptr;
}

}  // namespace rex::system
