#pragma once
// The GPU side of the runtime. The layer's one plugin, "null", presents the
// window (clear + the ImGui layer through an SDL2 renderer) with no guest GPU
// emulation.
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

}  // namespace rex::system
