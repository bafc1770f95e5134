/*
 * Looks up parsed arguments by name, with an empty string for an absent one, and keeps one
 * process-wide creator that the setter replaces and the getter copies.
 */
#include "rex/ui/windowed_app.h"

namespace rex::ui {
namespace {
WindowedAppCreator& creator() {
  static WindowedAppCreator c;
  return c;
}
}  // namespace

std::string WindowedApp::GetArgument(std::string_view name) const {
  auto it = parsed_args_.find(name);
  return it == parsed_args_.end() ? std::string() : it->second;
}

WindowedAppCreator GetWindowedAppCreator() { return creator(); }

void SetWindowedAppCreator(WindowedAppCreator c) { creator() = std::move(c); }

}  // namespace rex::ui
