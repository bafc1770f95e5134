// What the launcher serves and allows until the generated front end and its
// grant table are built in: one page that shows the bridge working.
#pragma once

#include <memory>
#include <string>

#include "shell/context.h"

namespace tolva::app {

std::shared_ptr<const shell::AssetProvider> placeholder_assets(const std::string& policy);
// The pages' built-in operations: events, application facts, dialogs and
// updates, for the launcher's own pages in windows "main" and "update".
shell::GrantCheck placeholder_grants();

}  // namespace tolva::app
