#include "rex/ui/message_box.h"

#include <SDL2/SDL.h>

#include <string>

#include "rex/logging.h"

namespace rex {

void ShowSimpleMessageBox(MessageBoxType type, std::string_view text) {
  const std::string message(text);
  Uint32 flags = SDL_MESSAGEBOX_ERROR;
  if (type == MessageBoxType::Warning) flags = SDL_MESSAGEBOX_WARNING;
  if (type == MessageBoxType::Information) flags = SDL_MESSAGEBOX_INFORMATION;
  // Headless runs (and tests) can turn boxes off, which would otherwise wait for a click.
  const char* no_boxes = SDL_getenv("REX_NO_MESSAGE_BOXES");
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  const bool can_show = !(no_boxes && *no_boxes && std::string_view(no_boxes) != "0") &&
                        !(driver && std::string_view(driver) == "dummy");
  if (can_show && SDL_ShowSimpleMessageBox(flags, "tolva", message.c_str(), nullptr) == 0) return;
  log::core()->error("{}", message);
}

}  // namespace rex
