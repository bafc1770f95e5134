#include "app/launcher.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/context.h"
#include "shell/thread.h"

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

shell::Builder assemble() {
  shell::Builder builder;
  builder.dialogs().updater().opener(true);
  // Until the start-up update check is built in, set-up does what it does
  // when no update is found: it shows the launcher window.
  builder.setup([](shell::App& app) -> shell::Result<> {
    if (auto main = app.window("main")) {
      main->show();
      main->set_focus();
    }
    return {};
  });
  // The command table is not built in yet; one command shows the bridge.
  builder.dispatcher([](shell::CommandCall& call) {
    if (call.name() != "echo") return false;
    if (call.args().contains("error")) call.reject(call.args()["error"]);
    else call.resolve(call.args().value("value", nlohmann::json()));
    return true;
  });
  return builder;
}

void run() {
  shell::Builder builder = assemble();
  shell::Context context = make_context([] { return build_context(); });
  if (auto ran = shell::run(std::move(builder), std::move(context)); !ran)
    fatal("error while running the Tolva launcher: " + ran.error());
}

int main_entry() {
  set_renderer_variable();
  run();
  return 0;
}

}  // namespace tolva::app
