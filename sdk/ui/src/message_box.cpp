#include "rex/ui/message_box.h"

#include <SDL2/SDL.h>
#include <signal.h>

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
  if (can_show) {
    // SDL turns SIGTERM and SIGINT into quit events, which the box never
    // reads: while it waits for a click, the signals end the program as usual.
    struct sigaction plain {}, term {}, interrupt {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGTERM, &plain, &term);
    sigaction(SIGINT, &plain, &interrupt);
    const int shown = SDL_ShowSimpleMessageBox(flags, "tolva", message.c_str(), nullptr);
    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    if (shown == 0) return;
  }
  log::core()->error("{}", message);
}

}  // namespace rex
