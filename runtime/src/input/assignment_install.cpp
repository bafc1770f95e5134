/*
 * Creates the player assignment, hands it to the input system and keeps a plain pointer for
 * lookups. Its callbacks only store, log and post; the posted tasks then bring the kernel's
 * sign-ins into line or broadcast a device change.
 */
#include "input/assignment_install.h"

#include <atomic>
#include <memory>

#include "log/log.h"
#include "rex/input/input_system.h"
#include "rex/runtime.h"
#include "rex/sdk_flags.h"
#include "rex/system/kernel_state.h"

namespace tolva::input {

std::atomic<PlayerAssignment*> detail::g_installed_assignment{nullptr};

namespace {

// The guest platform's notice that the input devices changed.
constexpr std::uint32_t kInputDevicesChanged = 0x12;
constexpr std::uint32_t kFirstLocalUser = 1;
constexpr std::uint32_t kGuestUsers = 4;

// Bit n stands for user n, so the start value has user 0 alone signed in.
std::atomic<std::uint32_t> g_signed_in{1};

constexpr LogPrefix kCoop{"[Tolva co-op]"};

void ApplySignIns(rex::Runtime* runtime) {
  if (!runtime) return;
  rex::system::KernelState* kernel = runtime->kernel_state();
  if (!kernel) return;
  // The latest mask wins, so several queued tasks converge on it.
  const std::uint32_t wanted = g_signed_in.load();
  // Only differences are acted on: wanted 0b11 against 0b01 signs in user 1, and a second task
  // then finds nothing to do. User 0 is left alone, as the loop starts at 1.
  const std::uint32_t now = kernel->signed_in_users();
  for (std::uint32_t user = kFirstLocalUser; user < kGuestUsers; ++user) {
    const std::uint32_t bit = 1u << user;
    if ((wanted & bit) && !(now & bit)) {
      kernel->SignInLocalUser(user, LocalPlayerName(FLAGS_user_name_storage_(), user));
    } else if ((now & bit) && !(wanted & bit)) {
      kernel->SignOutLocalUser(user);
    }
  }
}

void BroadcastDevicesChanged(rex::Runtime* runtime) {
  if (!runtime) return;
  if (rex::system::KernelState* kernel = runtime->kernel_state()) {
    kernel->BroadcastNotification(kInputDevicesChanged, 0);
  }
}

}  // namespace

// The callbacks and posted tasks hold the bare runtime pointer, so the runtime must outlive them.
void InstallPlayerAssignment(rex::Runtime* runtime, PostFn post) {
  if (!runtime || !runtime->input_system()) return;
  auto log = [](const std::string& line) { Info(kCoop, "{}", line); };
  // Both run under the assignment's lock: they store and post, never call the kernel.
  auto signed_in = [runtime, post](std::uint32_t mask) {
    // Stored before posting, so the task finds this mask or a newer one.
    g_signed_in.store(mask);
    if (post) post([runtime] { ApplySignIns(runtime); });
  };
  auto connected = [runtime, post](std::uint32_t mask) {
    // Shows the two lowest bits only: a mask of 0b101 prints as 01.
    Info(kCoop, "Connected players: {:02b}", mask & 0x3);
    if (post) post([runtime] { BroadcastDevicesChanged(runtime); });
  };
  auto assignment = std::make_unique<PlayerAssignment>(log, signed_in, connected);
  // Must come before the move below, which leaves the unique_ptr empty.
  detail::g_installed_assignment.store(assignment.get());
  runtime->input_system()->SetDeviceAssignment(std::move(assignment));
}

PlayerAssignment* InstalledPlayerAssignment() { return detail::g_installed_assignment.load(); }

}  // namespace tolva::input
