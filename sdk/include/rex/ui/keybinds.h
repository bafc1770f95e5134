#pragma once
// Named key binds. Each bind is also a String flag of its name (category
// "Binds") holding the key name, so the configuration file can rebind it.
#include <functional>
#include <string_view>

#include "rex/ui/window.h"

namespace rex::ui {

// Replaces an earlier bind of the same name.
void RegisterBind(std::string_view name, std::string_view default_key, std::string_view description,
                  std::function<void()> action);
void UnregisterBind(std::string_view name);
// Runs the action of every bind whose key went down (not a repeat) and marks
// the event handled when one ran.
void ProcessKeyEvent(KeyEvent& event);

}  // namespace rex::ui
