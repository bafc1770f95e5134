/*
 * Takes the launcher from process start to exit. main_entry prepares the environment and the pad
 * reader before any thread starts; run assembles the shell, has the context built on a separate
 * thread and enters the event loop, where the set-up hook calls set_up. A thread that cannot
 * start, a failed context and a failing shell all end in fatal, while an update that cannot be
 * undone is only logged.
 */
#include "app/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "app/context.h"
#include "builder/build.h"
#include "commands/frame.h"
#include "commands/table.h"
#include "diagnostics/bundle.h"
#include "gamepad/pad_reader.h"
#include "process/start.h"
#include "saves/move.h"
#include "settings/folders.h"
#include "shell/thread.h"
#include "updater/updater.h"

namespace tolva::app {

void set_renderer_variable() {
  if (!std::getenv(kRendererVariable.data())) setenv(kRendererVariable.data(), "1", 0);
}

void fatal(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  std::fflush(stderr);
  std::exit(101);
}

shell::Context make_context(const ContextFactory& factory, std::size_t stack_size) {
  // Written by the thread and read only after join, so it needs no lock. Exceptions are turned
  // into failed results, which lets their text reach fatal below.
  std::optional<shell::Result<shell::Context>> built;
  auto thread = shell::start_thread("create-context", stack_size, [&] {
    try {
      built = factory();
    } catch (const std::exception& e) {
      built = shell::fail(e.what());
    } catch (...) {
      built = shell::fail("unknown error");
    }
  });
  if (!thread) fatal("unable to create thread with 8MiB stack: " + thread.error());
  thread->join();
  if (!built || !*built)
    fatal("the generated application context failed during its creation: " +
          (built ? built->error() : std::string("no context")));
  return std::move(**built);
}

shell::Builder assemble(commands::Services services, shell::SetupHook then, Start start) {
  shell::Builder builder;
  builder.dialogs().updater().opener(true);
  commands::manage_state(builder, services.env);
  // The set-up hook attaches this frame to the app and the dispatcher sends calls through it. Both
  // closures must hold the same one, so it is shared.
  auto frame = std::make_shared<commands::Frame>(services);
  builder.setup([frame, services, then = std::move(then), start](shell::App& app) -> shell::Result<> {
    frame->attach(app);
    auto set = set_up(app, services, start);
    // `then` is skipped when the set-up fails; otherwise its result becomes the hook's own.
    if (set && then) return then(app);
    return set;
  });
  builder.dispatcher([frame](shell::CommandCall& call) { return frame->dispatch(call); });
  return builder;
}

shell::Result<> set_up(shell::App& app, const commands::Services& services, Start start) {
  if (!gamepad::pad_reader::start(app)) fatal("failed to spawn thread");
  if (auto runtime = runtime::runtime_dir(services.env)) builder::recover(*runtime);
  // A saves folder move cut short: the saves go back where the settings still say they are.
  (void)saves::recover_move(saves::App{.env = services.env});
  // A diagnostic file's part left by a launcher killed while writing it.
  if (auto data = settings::data_dir(services.env)) diagnostics::remove_stale_part(*data);
  // The repairs above run for tools too; only the update steps below are left out.
  if (!start.self_update) {
    updater::close_window(app);
    return {};
  }
  // An update's install cut short: the launcher whose program is in place keeps its own resources.
  if (auto facility = app.updater())
    if (auto recovered = facility->recover(); !recovered)
      updater::logger()->warn("The cut-short launcher update could not be undone: {}", recovered.error());
  updater::resume(app);
  updater::open_check(app);
  return {};
}

void run(const BuildSettings& settings) {
  shell::Builder builder = assemble();
  shell::Context context = make_context([&] { return build_context(settings); });
  auto ran = shell::run(std::move(builder), std::move(context));
  // Comes before the result is looked at, because fatal exits the process and the reader has to be
  // stopped on that path as well.
  gamepad::pad_reader::stop();
  if (!ran) fatal("error while running the Tolva launcher: " + ran.error());
}

int main_entry(const BuildSettings& settings) {
  // setenv must not run while another thread reads the environment, so this comes before
  // make_context starts its thread.
  set_renderer_variable();
  gamepad::pad_reader::prepare();
  run(settings);
  return 0;
}

}  // namespace tolva::app
