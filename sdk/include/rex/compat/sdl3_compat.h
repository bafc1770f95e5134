#pragma once
// The few SDL3 calls the port makes, on SDL2.
#include <optional>
#include <string>
#include <string_view>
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

// "SDL.app.metadata.identifier" names the windows' application (their WM class
// on X11 and app id on Wayland); takes effect for windows made afterwards.
// It sets the environment SDL 2 reads: call it before any thread starts.
bool SetAppMetadataProperty(std::string_view name, std::string_view value);
// The executable's folder with a trailing slash; empty when unknown.
std::string GetBasePath();
// 8-bit RGBA pixels in byte order R, G, B, A; the surface does not own them.
SDL_Surface* CreateSurfaceFrom(int width, int height, void* pixels, int pitch);
// A new surface of the given size, scaled with linear filtering; null on failure.
SDL_Surface* ScaleSurface(SDL_Surface* surface, int width, int height);
// Every window the layer has created and not destroyed.
std::vector<SDL_Window*> GetWindows();
bool SetWindowIcon(SDL_Window* window, SDL_Surface* icon);
void DestroySurface(SDL_Surface* surface);

}  // namespace rex::sdl3
