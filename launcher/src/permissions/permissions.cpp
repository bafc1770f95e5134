/*
 * Decides whether a calling page may use a built-in operation, and builds the table that the
 * decision reads. launcher_grants checks the window names and files one and the same grant under
 * each operation name. allows then looks the operation up, first among the denied and then among
 * the allowed entries, and compares the caller's labels and page origin through the glob in
 * matches. An operation that has no entry is refused, so a new one stays closed until it is added
 * to the list here.
 */
#include "permissions/permissions.h"

#include <algorithm>
#include <array>

namespace tolva::permissions {
namespace {

// These go into the grant as patterns. They hold no wildcard, so they match these exact labels and
// not "main2".
constexpr std::array<std::string_view, 2> kWindows = {"main", "update"};

// Named <facility>.<operation>, as the page interface calls them.
constexpr std::string_view kGranted[] = {
    // Application information
    "app.name", "app.version", "app.identifier", "app.shell_version", "app.bundle_type",
    "app.supports_multiple_windows", "app.register_listener", "app.remove_listener",
    // Events
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    // Window state, read only, and the drag region's maximise toggle
    "window.list", "window.title", "window.theme", "window.scale_factor", "window.inner_position",
    "window.outer_position", "window.inner_size", "window.outer_size", "window.is_fullscreen",
    "window.is_minimized", "window.is_maximized", "window.is_focused", "window.is_decorated",
    "window.is_resizable", "window.is_maximizable", "window.is_minimizable", "window.is_closable",
    "window.is_visible", "window.is_enabled", "window.is_always_on_top", "window.current_monitor",
    "window.primary_monitor", "window.available_monitors", "window.monitor_from_point", "window.cursor_position",
    "window.activity_name", "window.scene_identifier", "window.internal_toggle_maximize",
    // Web view state
    "webview.list", "webview.position", "webview.size", "webview.internal_toggle_devtools",
    // Images
    "image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // Menus
    "menu.new", "menu.default", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove_at",
    "menu.get", "menu.items", "menu.popup", "menu.text", "menu.set_text", "menu.is_enabled", "menu.set_enabled",
    "menu.is_checked", "menu.set_checked", "menu.set_accelerator", "menu.set_icon", "menu.set_as_app_menu",
    "menu.set_as_window_menu", "menu.set_as_help_menu_for_nsapp", "menu.set_as_windows_menu_for_nsapp",
    // Tray icon
    "tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_icon_as_template",
    "tray.set_icon_with_as_template", "tray.set_menu", "tray.set_show_menu_on_left_click", "tray.set_temp_dir_path",
    "tray.set_title", "tray.set_tooltip", "tray.set_visible",
    // Paths
    "path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname", "path.basename",
    "path.extname", "path.is_absolute",
    // Resource handles
    "resources.close",
    // File and message dialogs
    "dialog.open", "dialog.save", "dialog.message",
    // Updates
    "updater.check", "updater.download", "updater.install", "updater.download_and_install",
};
// Adding or removing a name means changing this number and the counts in the tests. A name written
// twice would still be counted here, although the table keeps it once.
static_assert(std::size(kGranted) == 99);

// The wildcards are left out on purpose of this set; check_pattern allows them in addition.
bool label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '/' || c == ':';
}

// The two kinds of origin exclude each other: a remote grant does not cover the launcher's own
// pages even if its pattern would fit their address, and an own grant ignores `remote`.
bool origin_matches(const Origin& origin, const shell::Caller& caller) {
  if (origin.own) return caller.own_origin;
  return !caller.own_origin && matches(origin.remote, caller.url);
}

// An empty pattern list matches no name, so a grant without web views is decided by its windows
// alone.
bool any_matches(const std::vector<std::string>& patterns, std::string_view name) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const auto& p) { return matches(p, name); });
}

}  // namespace

bool matches(std::string_view pattern, std::string_view name) {
  // Iterative glob: on a mismatch, let the last "*" swallow one more character.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the star and first lets it stand for nothing; `resume` is where the name goes on
      // after it.
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Going back to the latest star is enough. For "a*b*c" and "aXbYbZc" the first star takes
      // "X", then the second grows through "YbZ" until "c" fits.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so the pattern matches only if nothing but stars was left; "*" thus
  // matches an empty name.
  return p == pattern.size();
}

shell::Result<> check_pattern(std::string_view pattern) {
  // all_of is true for an empty range, so emptiness needs its own test.
  bool ok = !pattern.empty() &&
            std::all_of(pattern.begin(), pattern.end(), [](char c) { return label_char(c) || c == '*' || c == '?'; });
  if (!ok) return shell::fail("the window pattern \"" + std::string(pattern) + "\" is malformed");
  return {};
}

bool GrantTable::allows(std::string_view operation, const shell::Caller& caller) const {
  // A denied entry is compared by origin only. Its windows and web views are not looked at, so it
  // refuses the operation to every window showing a page of that origin.
  if (auto it = denied.find(operation); it != denied.end())
    for (const auto& grant : it->second)
      if (origin_matches(grant.origin, caller)) return false;
  auto it = allowed.find(operation);
  if (it == allowed.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& g) {
    // One fitting label is enough, window or web view, but the origin must fit in either case.
    return (any_matches(g.windows, caller.window) || any_matches(g.webviews, caller.webview)) &&
           origin_matches(g.origin, caller);
  });
}

std::span<const std::string_view> granted_operations() { return kGranted; }

shell::Result<GrantTable> launcher_grants() {
  // The origin keeps its default, the launcher's own pages, so a remote page loaded in "main" gets
  // nothing from this table.
  Grant grant;
  for (auto window : kWindows) {
    if (auto ok = check_pattern(window); !ok) return shell::fail(ok.error());
    grant.windows.emplace_back(window);
  }
  GrantTable table;
  // Each operation gets its own copy of the grant.
  for (auto op : kGranted) table.allowed.emplace(std::string(op), std::vector{grant});
  return table;
}

}  // namespace tolva::permissions
