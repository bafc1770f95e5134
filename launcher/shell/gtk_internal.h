// What the GTK host lends the shell's other GTK code (the test hooks, kept in
// a file of their own so that only the programs that call them link them).
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/app.h"

namespace tolva::shell::gtk {

// A window's web view and its page state; valid on the main loop only.
struct WindowView {
  WebKitWebView* view;
  bool* loaded;           // its last load has finished
  bool* foreign_allowed;  // one page of another origin may be shown
};

// Whether the app runs in the GTK host.
bool hosted(const App& app);
bool on_main_thread(const App& app);
// Queues `fn` to the main loop; dropped once the loop has ended.
void post(const App& app, std::function<void()> fn);
// Main loop only.
std::optional<WindowView> window_view(const App& app, std::string_view label);

}  // namespace tolva::shell::gtk
