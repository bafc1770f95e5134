#pragma once
// The GPU side of the runtime. The layer's one plugin, "null", presents the
// window (clear + the ImGui layer through an SDL2 renderer) with no guest GPU
// emulation.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace rex::ui {
class ImmediateDrawer;
class Presenter;
class WindowedAppContext;
}  // namespace rex::ui

namespace rex::system {

class GraphicsProvider {
 public:
  virtual ~GraphicsProvider() = default;
  virtual std::unique_ptr<ui::ImmediateDrawer> CreateImmediateDrawer() = 0;
};

class IGraphicsSystem {
 public:
  struct ShaderCompilation {
    std::uint32_t queued = 0, done = 0;
    std::uint64_t total_queued = 0, total_done = 0;
  };

  virtual ~IGraphicsSystem() = default;
  // A status; 0x40000000 and above fail.
  virtual std::uint32_t Setup(ui::WindowedAppContext& context) = 0;
  virtual ui::Presenter* presenter() = 0;
  virtual GraphicsProvider* provider() = 0;
  virtual void InitializeShaderStorage(const std::filesystem::path& cache_root,
                                       std::uint32_t title_id, bool blocking) = 0;
  // From any thread.
  virtual ShaderCompilation GetShaderCompilation() const { return {}; }
};

// None for an unknown name.
std::unique_ptr<IGraphicsSystem> LoadGpuPlugin(std::string_view name, std::string_view variant);

// What the live graphics system holds on the GPU, from any thread.
// `published` is false when no graphics system gives figures.
struct GpuMemoryStats {
  std::uint64_t texture_bytes = 0, textures = 0;
  std::uint64_t render_target_bytes = 0, render_targets = 0;
  std::uint64_t pipelines = 0, shaders = 0;
  std::uint64_t shared_memory_bytes = 0, edram_bytes = 0;
  bool published = false;
};
GpuMemoryStats GetGpuMemoryStats();

// The guest's swap of a finished frame: the graphics system shows it. The
// null plugin, with no guest picture, paints the window.
void PresentGuestFrame();

// The null plugin compiles no guest shaders of its own: a test game asks it
// to compile `count` made-up ones, one after another, each taking `each`.
// False when no null graphics system lives.
bool QueueNullShaderCompiles(std::uint32_t count, std::chrono::milliseconds each);

}  // namespace rex::system
