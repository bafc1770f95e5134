#pragma once
// The SDL3 calls the port's code is written against, on SDL2.
#include <optional>
#include <vector>

#include <SDL.h>

namespace rex::sdl3 {

using DisplayId = int;

struct DisplayMode {
  int w = 0;
  int h = 0;
  float pixel_density = 1.0f;
};

// Empty while SDL's video is not running.
inline std::vector<DisplayId> GetDisplays() {
  std::vector<DisplayId> displays;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) displays.push_back(i);
  return displays;
}

// SDL2 has no primary display of its own; its first display is the primary one.
inline DisplayId GetPrimaryDisplay() { return 0; }

inline std::optional<DisplayMode> GetDesktopDisplayMode(DisplayId display) {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return std::nullopt;
  return DisplayMode{mode.w, mode.h, 1.0f};
}

}  // namespace rex::sdl3
