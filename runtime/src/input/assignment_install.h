#pragma once
// The game program's one player assignment: handed to the SDK's input
// system at start-up, with its sign-ins and device notices reaching the
// guest kernel through tasks posted off the assignment's lock.
#include <atomic>
#include <functional>

#include "input/player_assignment.h"

namespace rex {
class Runtime;
}

namespace tolva::input {

using Task = std::function<void()>;
// Runs the task later on a thread where the guest kernel may be used.
using PostFn = std::function<void(Task)>;

// Once at start-up, after the runtime and its input system exist. Without a
// runtime or an input system nothing is installed; without `post` the guest
// never hears of sign-ins or device changes.
void InstallPlayerAssignment(rex::Runtime* runtime, PostFn post);
// Null when nothing was installed. Owned by the SDK's input system.
PlayerAssignment* InstalledPlayerAssignment();

namespace detail {
// What InstalledPlayerAssignment answers.
extern std::atomic<PlayerAssignment*> g_installed_assignment;
}  // namespace detail

}  // namespace tolva::input
