/*
 * Checks or builds an address and hands it to the caller's Open, whose result is returned
 * unchanged.
 */
#include "vastrel/links.h"

#include <algorithm>

#include "settings/text.h"

namespace tolva::vastrel {

bool notice_link_allowed(std::string_view url) {
  std::string copy(settings::trim_space(url));
  std::ranges::transform(copy, copy.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  if (copy.size() < 8) return false;
  return (copy.starts_with("https://") && copy.size() > 8) || copy.starts_with("mailto:");
}

std::expected<void, std::string> open_notice_link(const Open& open, const std::string& url) {
  if (!notice_link_allowed(url)) return std::unexpected("not an https or mailto link: " + url);
  return open(url);
}

std::expected<void, std::string> open_vastrel_site(const Open& open) { return open(std::string(kSite)); }

std::expected<void, std::string> open_vastrel_blog(const Open& open, std::string_view language) {
  // The match is exact; "sv" is not listed and opens /en/blog/.
  auto known = std::ranges::find(kBlogLanguages, language);
  std::string_view code = known == kBlogLanguages.end() ? "en" : *known;
  return open(std::string(kSite) + "/" + std::string(code) + "/blog/");
}

std::expected<void, std::string> open_vastrel_discord(const Open& open) {
  return open(std::string(kSite) + "/discord");
}

}  // namespace tolva::vastrel
