/*
 * Turns the build's fixed values into the context the shell starts from. The two short overloads
 * of build_context both end in the one taking BuildSettings, which parses the version first, then
 * fills in package, window, policy, updater settings, icon, assets and scripts, and loads the
 * grants last. A bad version or a failed grant load gives an error, not a half-filled context.
 */
#include "app/context.h"

#include <cstdint>

#include "assets/assets.h"
#include "permissions/permissions.h"

namespace tolva::app {

// The window icon, converted from launcher/icons/32x32.png at build time.
extern const int icon32_width;
extern const int icon32_height;
extern const std::uint8_t icon32_rgba[];

namespace {

shell::WindowOptions main_window() {
  shell::WindowOptions w;
  w.label = "main";
  w.page = "index.html";
  w.title = std::string(kProductName);
  w.inner = {1200, 760};
  w.min_inner = shell::Size{960, 620};
  w.center = true;
  w.visible = false;  // the start-up update step shows it
  w.dark_theme = true;
  w.background = shell::Rgba{10, 11, 12, 255};
  w.drag_drop = true;
  return w;
}

}  // namespace

BuildSettings build_settings() { return {kVersion, TOLVA_UPDATE_HOST, TOLVA_UPDATE_PUBKEY}; }

std::string update_endpoint(std::string_view host) {
  const std::string base = host.find("://") == std::string_view::npos ? "https://" + std::string(host) : std::string(host);
  return base + std::string(kUpdatePath);
}

shell::Result<shell::Context> build_context() { return build_context(build_settings()); }

shell::Result<shell::Context> build_context(std::string_view version) {
  auto settings = build_settings();
  settings.version = version;
  return build_context(settings);
}

shell::Result<shell::Context> build_context(const BuildSettings& settings) {
  const std::string_view version = settings.version;
  auto parsed = shell::parse_version(version);
  if (!parsed) return shell::fail(parsed.error());
  shell::Context c;
  c.package = shell::PackageInfo{std::string(kProductName), std::string(version), *parsed, std::string(kIdentifier),
                                 std::string(kDescription), std::string(kShortName)};
  c.windows.push_back(main_window());
  c.security.csp = std::string(kSecurityPolicy);
  c.plugins["updater"] = {
      {"endpoints", {update_endpoint(settings.update_host)}},
      {"pubkey", std::string(settings.update_pubkey)},
  };
  c.icon.width = icon32_width;
  c.icon.height = icon32_height;
  // Four bytes a pixel with no padding between rows: 32 x 32 gives 4096 bytes. The cast stands
  // first so that the whole product is computed as size_t, not int.
  c.icon.rgba.assign(icon32_rgba, icon32_rgba + std::size_t(icon32_width) * icon32_height * 4);
  // Reads the policy back from the context, so security.csp must be set before this; the pages are
  // then served under that same text.
  c.assets = std::make_shared<assets::TableAssets>(assets::embedded_table(), c.security.csp);
  c.scripts = shell::interface_scripts();
  auto grants = permissions::launcher_grants();
  if (!grants) return shell::fail(grants.error());
  // Shared ownership keeps the table alive as long as some copy of the check exists, and copying
  // the check does not copy the table.
  c.grants = [table = std::make_shared<const permissions::GrantTable>(std::move(*grants))](
                 std::string_view operation, const shell::Caller& caller) { return table->allows(operation, caller); };
  return c;
}

}  // namespace tolva::app
