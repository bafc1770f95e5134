/*
 * Compares the context from build_context with literals written out here, not with the header's
 * constants, so a changed constant shows up as a failing test. No window is opened: the tests read
 * the struct, ask the asset provider for one page and hold the icon against its PNG. The build's
 * own update host and key are checked by their form, since their values belong to the build.
 */
#include "app/context.h"

#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <openssl/evp.h>

#include <cstring>
#include <regex>

#include "common/base64.h"

namespace tolva::app {
namespace {

TEST(Context, CarriesThePackageIdentityWithTheVersionParsed) {
  auto c = build_context();
  ASSERT_TRUE(c) << c.error();
  const auto& p = c->package;
  EXPECT_EQ(p.name, "Tolva Launcher");
  // The text and the three numbers below must be changed together with the launcher's version.
  EXPECT_EQ(p.version, "0.6.14");
  EXPECT_EQ(p.parsed.major, 0u);
  EXPECT_EQ(p.parsed.minor, 6u);
  EXPECT_EQ(p.parsed.patch, 14u);
  EXPECT_EQ(p.identifier, "com.dunmere3tolva.launcher");
  EXPECT_EQ(p.description, "Launcher for the Tolva native port");
  EXPECT_EQ(p.short_name, "tolva-launcher");
}

TEST(Context, FailsOnAMalformedVersion) {
  // One part too few, a letter for a number, and an empty text. The version is parsed before
  // anything else, so no context is built for them.
  for (const char* bad : {"0.6", "0.6.x", ""}) EXPECT_FALSE(build_context(bad)) << bad;
}

TEST(Context, DeclaresTheHiddenDarkMainWindow) {
  auto c = build_context().value();
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Tolva Launcher");
  EXPECT_EQ(w.inner, (shell::Size{1200, 760}));
  EXPECT_EQ(w.min_inner, (shell::Size{960, 620}));
  // main_window sets no maximum, so the optional has to stay empty.
  EXPECT_FALSE(w.max_inner);
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.dark_theme);
  EXPECT_EQ(w.background, (shell::Rgba{10, 11, 12, 255}));
  // main_window sets none of the flags here and in the next check. They pin the shell's defaults,
  // so a default changed there shows up here.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.shadow && w.focus);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.always_on_bottom ||
               w.all_workspaces || w.skip_taskbar || w.content_protected);
  EXPECT_TRUE(w.drag_drop);
  EXPECT_FALSE(w.private_browsing || w.zoom_hotkeys || w.browser_extensions);
}

TEST(Context, HoldsTheExactSecurityPolicyAndInterface) {
  auto c = build_context().value();
  EXPECT_EQ(c.security.csp,
            "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; "
            "connect-src 'self'");
  EXPECT_EQ(c.security.csp.size(), 114u);
  EXPECT_TRUE(c.security.global_interface);
  EXPECT_FALSE(c.security.freeze_prototypes);
  EXPECT_FALSE(c.security.isolation);
  EXPECT_FALSE(c.security.local_file_scheme);
  ASSERT_EQ(c.scripts.size(), 5u);  // core bridge, dialogs, logging, opener, updates
  EXPECT_NE(c.scripts[0].find("window.tolvaShell ="), std::string::npos);

  auto page = c.assets->serve("/index.html", "tolva://app");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  // The served policy is the configured one with the script hashes added.
  std::string policy;
  for (const auto& [name, value] : page.headers)
    if (name == "Content-Security-Policy") policy = value;
  EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src 'self' 'sha256-")) << policy;
  // With the hashes taken out, the configured policy must be left to the letter, which proves that
  // serving adds nothing else. A SHA-256 digest has 32 bytes, and Base64 writes those as 44
  // characters with the padding.
  EXPECT_EQ(std::regex_replace(policy, std::regex(" 'sha256-[A-Za-z0-9+/=]{44}'"), ""), c.security.csp);
}

TEST(Context, PointsTheUpdaterAtOneHttpsEndpointWithAnEd25519Key) {
  auto c = build_context().value();
  ASSERT_EQ(c.plugins.size(), 1u);
  const auto& updater = c.plugins.at("updater");
  ASSERT_EQ(updater.size(), 2u);
  ASSERT_EQ(updater.at("endpoints").size(), 1u);
  std::string endpoint = updater["endpoints"][0];
  // The host pattern holds no colon, so this test passes only for a build whose update host has no
  // port and is reached over https.
  EXPECT_TRUE(std::regex_match(endpoint, std::regex(R"(https://[a-z0-9.-]+/launcher-updates/latest\.json)")))
      << endpoint;

  std::string pubkey = updater.at("pubkey");
  // The sizes follow from each other: 152 Base64 characters hold 38 groups of 3 bytes, 114 in all,
  // and two padding characters leave 112. The text adds up to the same: 30 characters up to the
  // id, 16 for the id, a newline, 64 hex digits and a newline.
  ASSERT_EQ(pubkey.size(), 152u);
  auto bytes = common::base64_decode(pubkey);
  ASSERT_TRUE(bytes);
  const std::string text(bytes->begin(), bytes->end());
  ASSERT_EQ(text.size(), 112u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex("tolva update key, ed25519, id [0-9a-f]{16}\n([0-9a-f]{64})\n")));
  unsigned char raw[32];
  // Two hex digits make a byte: i = 5 reads characters 10 and 11 of the captured key.
  for (int i = 0; i < 32; ++i) raw[i] = std::stoi(m[1].str().substr(i * 2, 2), nullptr, 16);
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw);
  // Null would mean that OpenSSL could not make a key of the bytes. The test goes on after a
  // failed EXPECT, and EVP_PKEY_free accepts null.
  EXPECT_TRUE(key);
  EVP_PKEY_free(key);
}

// A build's update host may carry a port, or its scheme for a loopback test server.
TEST(Context, TakesTheUpdateSettingsOfTheBuild) {
  const std::pair<std::string, std::string> hosts[] = {
      {"updates.example.org", "https://updates.example.org/launcher-updates/latest.json"},
      {"updates.example.org:8443", "https://updates.example.org:8443/launcher-updates/latest.json"},
      {"http://127.0.0.1:27405", "http://127.0.0.1:27405/launcher-updates/latest.json"},
  };
  for (const auto& [host, endpoint] : hosts) EXPECT_EQ(update_endpoint(host), endpoint) << host;
  // build_context parses the version but not the key, so any text will do as a key here and must
  // come out unchanged.
  auto c = build_context({"0.7.1", "http://127.0.0.1:27405", "a key text"}).value();
  EXPECT_EQ(c.package.version, "0.7.1");
  EXPECT_EQ(c.plugins.at("updater").at("endpoints")[0], "http://127.0.0.1:27405/launcher-updates/latest.json");
  EXPECT_EQ(c.plugins.at("updater").at("pubkey"), "a key text");
  // The overload taking only a version must keep the build's own update host and key.
  EXPECT_EQ(build_context("0.7.2").value().plugins.at("updater"), build_context().value().plugins.at("updater"));
}

TEST(Context, CarriesThe32PixelIconAsRawRgbaRows) {
  auto c = build_context().value();
  EXPECT_EQ(c.icon.width, 32);
  EXPECT_EQ(c.icon.height, 32);
  ASSERT_EQ(c.icon.rgba.size(), 4096u);

  GdkPixbuf* png = gdk_pixbuf_new_from_file(TOLVA_ICON_PNG, nullptr);
  ASSERT_TRUE(png);
  // Needed for the comparison below: with alpha the loaded image has four bytes a pixel, like the
  // generated array. With three, the rows could not match.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  int stride = gdk_pixbuf_get_rowstride(png);
  const guchar* pixels = gdk_pixbuf_read_pixels(png);
  // A row is 32 pixels of 4 bytes, 128 in all. The icon's rows are packed while the loaded ones
  // may be padded, so they are compared one at a time: row 3 begins at byte 384 of the icon and at
  // 3 * stride of the image.
  for (int y = 0; y < 32; ++y)
    ASSERT_EQ(std::memcmp(c.icon.rgba.data() + y * 128, pixels + y * stride, 128), 0) << "row " << y;
  g_object_unref(png);
}

}  // namespace
}  // namespace tolva::app
