// The service's web pages and the links of its notices, opened in the
// desktop's browser or mail program.
#pragma once

#include <array>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tolva::vastrel {

inline constexpr std::string_view kSite = "https://vastrel.dunmere3tolva.com";
inline constexpr std::array<std::string_view, 13> kBlogLanguages = {"en", "es", "fr", "de", "it", "pt", "pl",
                                                                    "cs", "hu", "ru", "ja", "ko", "zh-Hant"};

// Hands an address to the desktop; the error text when it cannot.
using Open = std::function<std::expected<void, std::string>(const std::string& url)>;

// Whether a notice's link is an https or mailto link worth opening.
bool notice_link_allowed(std::string_view url);

std::expected<void, std::string> open_notice_link(const Open& open, const std::string& url);
std::expected<void, std::string> open_vastrel_site(const Open& open);
std::expected<void, std::string> open_vastrel_blog(const Open& open, std::string_view language);
std::expected<void, std::string> open_vastrel_discord(const Open& open);

}  // namespace tolva::vastrel
