// The launcher's entry: the renderer variable, the shell's assembly, the
// application context built on its own thread, and the exit rules.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "app/context.h"
#include "commands/services.h"
#include "shell/app.h"

namespace tolva::app {

inline constexpr std::size_t kContextStack = 8 * 1024 * 1024;
inline constexpr std::string_view kRendererVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Sets the variable to "1" only when it is absent; any value, empty too, stays.
void set_renderer_variable();

// One line on standard error, then exit status 101.
[[noreturn]] void fatal(std::string_view line);

using ContextFactory = std::function<shell::Result<shell::Context>()>;
// Builds the context on a named thread with an 8 MiB stack and waits for it;
// a thread that cannot start or a failed build ends the launcher with 101.
shell::Context make_context(const ContextFactory& factory, std::size_t stack_size = kContextStack);

// What the set-up does besides the runtime folder's repair. A tool that
// calls one command leaves the self-update alone.
struct Start {
  bool self_update = true;  // resume an update, else open the start's check
};

// Facilities, managed state, the set-up hook and the command dispatcher;
// `then`, when given, runs after the set-up (tests drive the window from it).
shell::Builder assemble(commands::Services services = {}, shell::SetupHook then = {}, Start start = {});

// Runs once at the start of the event loop: starts the pad reader, repairs a
// half-replaced runtime folder, resumes a self-update or opens the start's
// update check (whose window comes before the launcher window). Always
// succeeds; a pad reader thread that cannot start ends the launcher.
shell::Result<> set_up(shell::App& app, const commands::Services& services, Start start = {});

// Assembles the shell, builds the context and runs the event loop until the
// launcher's window closes; a failing shell ends the launcher with 101.
void run(const BuildSettings& settings = build_settings());

// `main`: the renderer variable and the pad reader's bus, then run; 0 on a normal close.
int main_entry(const BuildSettings& settings = build_settings());

}  // namespace tolva::app
