/*
 * Polls a render command in guest memory until its virtual table looks plausible, and logs what it
 * found. A command that is valid at the first look costs two loads and no log line. Otherwise the
 * check sleeps between looks, and it returns even if the table never becomes valid, so the caller
 * gets no verdict.
 */
#include "render_check.h"

#include <cerrno>
#include <ctime>

#include "rex/logging.h"
#include "guest/guest_read.h"
#include "rex/memory/memory.h"
#include "rex/system/kernel_state.h"

namespace tolva {
namespace {

using guest::LoadU32;

void SleepFully(std::chrono::microseconds duration) {
  // Holds durations under one second, since the nanosecond field must stay below 1000000000. An
  // interrupted nanosleep writes the remaining time back into rest, and the loop sleeps just that.
  timespec rest{0, static_cast<long>(duration.count()) * 1000};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

}  // namespace

bool InImage(std::uint32_t address) { return address >= kImageStart && address < kImageEnd; }

bool HasValidVtable(const std::uint8_t* base, std::uint32_t command) {
  const std::uint32_t vtable = LoadU32(base, command);
  // The order matters: the table's second entry is loaded only once the table's own address is
  // known to lie in the image.
  return InImage(vtable) && InImage(LoadU32(base, vtable + 4));
}

void CheckRenderCommand(const std::uint8_t* base, std::uint32_t command,
                        const std::function<void(std::chrono::microseconds)>& sleep) {
  if (HasValidVtable(base, command)) return;
  const std::uint32_t first = LoadU32(base, command);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRenderCheckTries; ++i) {
    if (HasValidVtable(base, command)) {
      // Measured rather than counted from the tries, because a 1 us sleep may take longer.
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      rex::log::core()->warn("[Tolva render] Command at 0x{:08X} had vtable 0x{:08X}; valid (0x{:08X}) after {} us",
                             command, first, LoadU32(base, command), elapsed.count());
      return;
    }
    sleep(std::chrono::microseconds(1));
  }
  rex::log::core()->error("[Tolva render] Command at 0x{:08X} has vtable 0x{:08X}, still invalid after {} tries",
                          command, LoadU32(base, command), kRenderCheckTries);
}

}  // namespace tolva

void TolvaCheckRenderCommand(rex::ppc::Register& reg) {
  auto* state = rex::system::kernel_state();
  if (!state || !state->memory()) return;
  tolva::CheckRenderCommand(state->memory()->virtual_membase(), reg.u32, tolva::SleepFully);
}
