/*
 * Checks which links are passed on to the opener, and in exactly what form. The tests hand over an
 * opener made by a Recorder, which notes the address or fails with a set text, so nothing is
 * really opened. Results are read from both the returned value and the noted addresses.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vastrel/links.h"

namespace tolva::vastrel {
namespace {

struct Recorder {
  std::vector<std::string> opened;
  std::string refuse;  // the opener's failure, when set
  // The returned function captures this, so the Recorder must outlive it. A refusal returns before
  // the address is noted.
  Open open() {
    return [this](const std::string& url) -> std::expected<void, std::string> {
      if (!refuse.empty()) return std::unexpected(refuse);
      opened.push_back(url);
      return {};
    };
  }
};

TEST(NoticeLinks, OpensOnlyHttpsAndMailtoLinksAsReceived) {
  struct Case {
    std::string url;
    bool opens;
  };
  const Case cases[] = {
      {"https://vastrel.example/news", true},
      {"HTTPS://Vastrel.Example/News", true},
      {"  https://x \n", true},
      {"mailto:a", true},
      {"MailTo:help@vastrel.example", true},
      {"https://", false},
      {"  https://  ", false},
      {"mailto:", false},
      {"http://vastrel.example", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto done = open_notice_link(r.open(), c.url);
    EXPECT_EQ(done.has_value(), c.opens) << c.url;
    if (c.opens) EXPECT_EQ(r.opened, std::vector<std::string>{c.url});
    else {
      EXPECT_TRUE(r.opened.empty()) << c.url;
      EXPECT_EQ(done.error(), "not an https or mailto link: " + c.url);
    }
  }
  Recorder failing{.refuse = "no browser"};
  EXPECT_EQ(open_notice_link(failing.open(), "https://x").error(), "no browser");
}

TEST(SiteLinks, OpenTheSiteItsBlogInAKnownLanguageAndItsDiscordPage) {
  Recorder r;
  EXPECT_TRUE(open_vastrel_site(r.open()));
  EXPECT_TRUE(open_vastrel_discord(r.open()));
  // The first three are known and matched by case, so "zh-hant" falls back to en just as "pt-BR",
  // "" and "../x" do; unknown text never gets into the path.
  for (auto language : {"zh-Hant", "pt", "cs", "EN", "pt-BR", "zh-hant", "", "../x"})
    EXPECT_TRUE(open_vastrel_blog(r.open(), language));
  const std::string site(kSite);
  EXPECT_EQ(r.opened, (std::vector<std::string>{site, site + "/discord", site + "/zh-Hant/blog/", site + "/pt/blog/",
                                                site + "/cs/blog/", site + "/en/blog/", site + "/en/blog/",
                                                site + "/en/blog/", site + "/en/blog/", site + "/en/blog/"}));
  EXPECT_TRUE(site.starts_with("https://"));
  // Paths are appended with their own leading slash.
  EXPECT_FALSE(site.ends_with("/"));
  Recorder failing{.refuse = "no browser"};
  EXPECT_EQ(open_vastrel_site(failing.open()).error(), "no browser");
  EXPECT_EQ(open_vastrel_blog(failing.open(), "en").error(), "no browser");
  EXPECT_EQ(open_vastrel_discord(failing.open()).error(), "no browser");
}

}  // namespace
}  // namespace tolva::vastrel
