#pragma once
// A shader precompile run: the launcher starts the game program only to make
// the stored shaders and pipelines of earlier runs. The game's main thread is
// held still while a watcher prints the progress the launcher reads on
// standard output, then closes the program.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "rex/cvar.h"
#include "rex/system/graphics_system.h"

REX_DECLARE_FLAG(bool, kitobj046_only);

namespace rex {
class Runtime;
namespace system {
class XThread;
}  // namespace system
}  // namespace rex

namespace tolva {

class ShaderPrecompile {
 public:
  // What the watcher reaches: the progress, sleeping, the clock (ns) and
  // standard output. Tests pass fakes.
  struct Io {
    std::function<rex::system::IGraphicsSystem::ShaderCompilation()> progress;
    std::function<void(std::chrono::nanoseconds)> sleep;
    std::function<std::int64_t()> clock;
    std::function<void(const std::string&)> print;
  };

  static bool Requested();

  ShaderPrecompile(rex::Runtime* runtime, rex::system::XThread* thread, std::function<void()> close);
  ShaderPrecompile(Io io, rex::system::XThread* thread, std::function<void()> close);
  ~ShaderPrecompile();
  ShaderPrecompile(const ShaderPrecompile&) = delete;
  ShaderPrecompile& operator=(const ShaderPrecompile&) = delete;

 private:
  void Start();
  void Watch();

  Io io_;
  rex::system::XThread* thread_;
  std::function<void()> close_;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

}  // namespace tolva
