// The fixed description of an application that the shell starts from: its
// identity, declared windows, page security, plug-in settings, window icon,
// the pages it serves and the rights of those pages. Built once, read-only
// afterwards, so any thread may read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/version.h"

namespace tolva::shell {

// The own origin of every page the shell shows.
inline constexpr std::string_view kScheme = "tolva";
inline constexpr std::string_view kOrigin = "tolva://app";
inline constexpr std::string_view kOriginPrefix = "tolva://app/";

struct PackageInfo {
  std::string name;
  std::string version;
  Version parsed;
  std::string identifier;
  std::string description;
  std::string short_name;
};

struct Rgba {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

struct WindowOptions {
  std::string label;
  std::string page = "index.html";  // served from the own origin
  std::string title;
  Size inner{800, 600};
  std::optional<Size> min_inner;
  std::optional<Size> max_inner;
  bool center = true;
  bool visible = true;
  bool focus = true;  // takes focus when shown
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, all_workspaces = false;
  bool skip_taskbar = false, content_protected = false;
  bool dark_theme = false;
  std::optional<Rgba> background;
  bool drag_drop = true;
  bool private_browsing = false, zoom_hotkeys = false, browser_extensions = false;
};

struct Icon {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows top to bottom
};

struct Security {
  std::string csp;
  bool global_interface = true;
  bool freeze_prototypes = false;
  bool isolation = false;
  std::optional<std::string> local_file_scheme;  // none: pages read no local files
};

// Who made a call from a page.
struct Caller {
  std::string window;
  std::string webview;
  std::string url;
  bool own_origin = false;
};

// One response of the own scheme.
struct Asset {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Serves the own origin's request paths (as they appear in the address,
// still percent-encoded). `origin` is the requesting page's origin.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual Asset serve(std::string_view path, std::string_view origin) const = 0;
};

// Decides whether a page may call a built-in operation ("event.listen", ...).
using GrantCheck = std::function<bool(std::string_view operation, const Caller&)>;

struct Context {
  PackageInfo package;
  std::vector<WindowOptions> windows;  // created when the shell starts
  Security security;
  nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
  Icon icon;
  std::shared_ptr<const AssetProvider> assets;
  std::vector<std::string> scripts;  // the injected page interface, in order
  GrantCheck grants;
};

// The page interface scripts that come with the shell: core bridge, dialogs,
// logging, opener, updates.
const std::vector<std::string>& interface_scripts();

}  // namespace tolva::shell
