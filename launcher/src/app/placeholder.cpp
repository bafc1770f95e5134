/*
 * Serves a small front end from string literals and decides which operations its pages may call.
 * The page loads its style and script as files of their own, so a policy of 'self' without inline
 * code admits them. The script then shows the version and the answer to "echo", which proves the
 * path from page to launcher and back.
 */
#include "app/placeholder.h"

#include <array>

#include "shell/assets.h"

namespace tolva::app {
namespace {

constexpr const char* kIndex = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Tolva Launcher</title>
<link rel="stylesheet" href="placeholder.css">
<script type="module" src="placeholder.js"></script>
</head>
<body>
<main>
<h1>Tolva Launcher</h1>
<p id="version">&nbsp;</p>
<p id="bridge">&nbsp;</p>
</main>
</body>
</html>
)";

constexpr const char* kUpdate = R"(<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>Tolva</title><link rel="stylesheet" href="placeholder.css"></head>
<body><main><h1>Tolva</h1></main></body>
</html>
)";

constexpr const char* kStyle = R"(html, body { margin: 0; height: 100%; background: rgb(10, 11, 12); color: #e8e2d6; }
body { font-family: sans-serif; display: flex; align-items: center; justify-content: center; }
main { text-align: center; }
h1 { font-weight: 600; letter-spacing: 0.04em; color: #e3a948; }
p { color: #9a958c; }
)";

// Without the bridge object the script does nothing and both lines stay blank. A refused "echo" is
// shown as JSON in the bridge line instead.
constexpr const char* kScript = R"(const shell = window.tolvaShell;
const version = document.getElementById("version");
const bridge = document.getElementById("bridge");
if (shell) {
  shell.app.getVersion().then((v) => { version.textContent = "Version " + v; });
  shell.core.invoke("echo", { value: "ready" })
    .then((v) => { bridge.textContent = "Launcher bridge " + v; })
    .catch((e) => { bridge.textContent = "Launcher bridge unavailable: " + JSON.stringify(e); });
}
)";

// Prefixes, not full names. The dot ends the facility's name: "app." admits "app.x" but not
// "apple.x".
constexpr std::array<std::string_view, 4> kGrantedFacilities = {"event.", "app.", "dialog.", "updater."};

}  // namespace

std::shared_ptr<const shell::AssetProvider> placeholder_assets(const std::string& policy) {
  auto assets = std::make_shared<shell::MapAssets>(policy);
  assets->add("/index.html", "text/html", kIndex)
      .add("/update.html", "text/html", kUpdate)
      .add("/placeholder.css", "text/css", kStyle)
      .add("/placeholder.js", "text/javascript", kScript);
  return assets;
}

shell::GrantCheck placeholder_grants() {
  return [](std::string_view operation, const shell::Caller& caller) {
    // Checked before the operation: a page of another origin gets nothing, even inside "main", and
    // neither does an own page in a window with another label.
    if (!caller.own_origin || (caller.window != "main" && caller.window != "update")) return false;
    for (auto facility : kGrantedFacilities)
      if (operation.starts_with(facility)) return true;
    return false;
  };
}

}  // namespace tolva::app
