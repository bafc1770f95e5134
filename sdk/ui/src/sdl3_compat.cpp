/*
 * Offers a few SDL 3 style calls on top of SDL 2, with the surfaces it creates owned by the
 * caller.
 */
#include "rex/compat/sdl3_compat.h"

#include <cstdlib>
#include <string>

#include <SDL2/SDL.h>

namespace rex::sdl3 {

bool SetAppMetadataProperty(std::string_view name, std::string_view value) {
  if (name != "SDL.app.metadata.identifier") return false;
  const std::string text(value);
  // SDL 2 names its windows (X11's class, Wayland's app id) from these
  // environment variables as its video starts; it reads no hint for them.
  const bool x11 = ::setenv("SDL_VIDEO_X11_WMCLASS", text.c_str(), 1) == 0;
  // Set even if the first call failed.
  const bool wayland = ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", text.c_str(), 1) == 0;
  // False once video has started, since the names then come too late.
  return x11 && wayland && SDL_WasInit(SDL_INIT_VIDEO) == 0;
}

std::string GetBasePath() {
  char* path = SDL_GetBasePath();
  if (!path) return {};
  std::string out(path);
  SDL_free(path);
  return out;
}

SDL_Surface* CreateSurfaceFrom(int width, int height, void* pixels, int pitch) {
  // The pixels are not copied and must outlive the surface.
  return SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, SDL_PIXELFORMAT_ABGR8888);
}

SDL_Surface* ScaleSurface(SDL_Surface* surface, int width, int height) {
  if (!surface || width <= 0 || height <= 0) return nullptr;
  // Takes the source's format because the stretch does no conversion. The source is left for the
  // caller to free.
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, surface->format->format);
  if (!out) return nullptr;
  if (SDL_SoftStretchLinear(surface, nullptr, out, nullptr) != 0) {
    SDL_FreeSurface(out);
    return nullptr;
  }
  return out;
}

bool SetWindowIcon(SDL_Window* window, SDL_Surface* icon) {
  if (!window || !icon) return false;
  // SDL 2 reports no result here, so true only means both pointers were given.
  SDL_SetWindowIcon(window, icon);
  return true;
}

void DestroySurface(SDL_Surface* surface) {
  if (surface) SDL_FreeSurface(surface);
}

}  // namespace rex::sdl3
