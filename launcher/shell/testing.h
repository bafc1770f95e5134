// Test-only hooks into the real shell: run script in a page, load a page
// that bypasses the origin rule (standing for one that got in another way),
// read a page's address, and photograph the screen.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace tolva::shell::testing {

// Runs `body` as the body of an async function in the window's page and
// answers its value as JSON; a thrown value becomes the error text.
Result<nlohmann::json> call_js(const App& app, std::string_view window, std::string body);
// Waits until the window's page has loaded.
Result<> wait_loaded(const App& app, std::string_view window, std::chrono::milliseconds limit);
Result<std::string> page_url(const App& app, std::string_view window);
Result<> load_html(const App& app, std::string_view window, std::string html, std::string base_uri);
// Runs `fn` on the main loop and waits for it.
Result<> on_main(const App& app, std::function<void()> fn);
// The whole screen as a PNG file.
Result<> screenshot(const App& app, const std::filesystem::path& png);

}  // namespace tolva::shell::testing
