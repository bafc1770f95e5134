#include "rex/ui/message_box.h"

#include <SDL2/SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "rex/logging.h"

namespace rex {
namespace {

// SDL draws an X11 box in a child process of its own fork: the child of a
// fork made while a box is asked for ends with the program, so a box never
// stays on screen after a signal ended the game.
std::atomic<bool> g_box_asked{false};
pid_t g_box_parent = 0;

void BoxChildEndsWithParent() {
  if (!g_box_asked.load()) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_box_parent) _exit(1);  // the parent ended before the line above
}

}  // namespace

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
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, BoxChildEndsWithParent); });
    g_box_parent = getpid();
    g_box_asked.store(true);
    const int shown = SDL_ShowSimpleMessageBox(flags, "tolva", message.c_str(), nullptr);
    g_box_asked.store(false);
    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    if (shown == 0) return;
  }
  log::core()->error("{}", message);
}

}  // namespace rex
