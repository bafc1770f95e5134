#include "entry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/ui/windowed_app.h"
#include "rex/ui/windowed_app_context.h"

namespace rex {

int RunWindowedApp(int argc, char** argv) {
  std::vector<std::string> remaining = cvar::Init(argc, argv);
  cvar::ApplyEnvironment();
  InitLoggingEarly();

  auto app_context = std::make_unique<ui::SDLWindowedAppContext>();
  auto creator = ui::GetWindowedAppCreator();
  std::unique_ptr<ui::WindowedApp> app = creator(*app_context);
  // SDL's timer subsystem starts a thread of its own.
  app->OnPrepareEnvironment();
  if (!app_context->Initialize()) return 1;

  const auto& names = app->positional_options();
  const std::size_t count = std::min(remaining.size(), names.size());
  std::map<std::string, std::string, std::less<>> parsed;
  for (std::size_t i = 0; i < count; ++i) parsed[names[i]] = remaining[i];
  app->SetParsedArguments(std::move(parsed));

  int result = 1;
  if (app->OnInitialize()) result = app_context->RunMainMessageLoop();
  // Work other threads posted before the loop ended still runs before teardown.
  app_context->ExecutePendingFunctionsFromUIThread(false);
  app->OnDestroy();
  // A stored exit code wins, also over a failed initialisation (one-shot runs end that way).
  if (app_context->has_exit_code()) result = app_context->exit_code();

  app.reset();
  app_context.reset();
  return result;
}

}  // namespace rex
