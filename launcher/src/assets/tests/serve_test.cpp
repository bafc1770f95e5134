/*
 * Checks lookup, path handling, content types and policy merging against tables built in memory,
 * which can hold damaged entries or lack a main page. A Fixture compresses and owns the contents,
 * launcher_like fills one with a small front end, and done() sorts it and hands out the Table. The
 * tests then call serve or the free functions and compare exact results. A fixture has to outlive
 * the table and the TableAssets made from it, since both only refer to its storage.
 */
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <deque>
#include <map>

namespace tolva::assets {
namespace {
using namespace std::string_literals;

constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; "
    "connect-src 'self'";

std::string brotli(std::string_view bytes) {
  // Goes in as the capacity of the output and comes back as the number of bytes written, to which
  // the string is then cut.
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A table made in the test; it owns the bytes its views point at.
struct Fixture {
  // A deque leaves its elements in place when it grows at the end. In a vector the strings would
  // move, and views of short ones, whose characters lie inside the string object, would dangle.
  std::deque<std::string> bytes;
  std::vector<Entry> entries;
  std::vector<Hash> scripts;
  std::vector<Hash> update_hashes;
  std::vector<PageHashes> pages;
  // Its spans point into the vectors above, so a file added after done() calls for another done().
  Table table;

  std::string_view keep(std::string s) { return bytes.emplace_back(std::move(s)); }
  // Compresses the content, while stored() takes the bytes as they are, which is how broken
  // entries get in.
  Fixture& file(std::string key, std::string_view content) { return stored(std::move(key), brotli(content)); }
  Fixture& stored(std::string key, std::string raw) {
    entries.push_back({keep(std::move(key)), keep(std::move(raw))});
    return *this;
  }
  // Sorting is required, because get does a binary search and files are added in any order.
  // Scripts and pages must be filled in before this call.
  const Table& done() {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    table = Table{entries, scripts, pages};
    return table;
  }
};

const std::string kIndex = "<!doctype html>\n<html lang=\"en\"><head><title>Tolva Launcher</title></head></html>\n";
const std::string kUpdate = "<!DOCTYPE html><html><head><title>Tolva</title></head></html>";
const std::string kMain = "import './platform.js';\nconsole.log('main');\n";
// The length is given because the header holds NUL bytes, at which a plain literal would be cut: 4
// letters and 4 further bytes make 8.
const std::string kFont = std::string("wOF2\0\1\0\0", 8) + std::string(200, '\x17');
// "RIFF" and a 4-byte size put "WEBP" at offset 8, where the signature check looks for it.
const std::string kWebp = std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + std::string(64, '\x80');

// Over 100,000 bytes, so decompressing it fills the 4,096-byte buffer more than 24 times. The
// numbers jump about (0, 7919, 5831) to keep the text from being one repeated line, yet each call
// gives the same text, so a test can build it again to compare.
std::string big_text() {
  std::string s;
  for (int i = 0; s.size() < 100'000; ++i) s += "line " + std::to_string(i * 7919 % 10007) + " of the big module\n";
  return s;
}

Fixture& launcher_like(Fixture& f) {
  std::string big = big_text();
  std::string truncated = brotli(big);
  // Half of a valid stream: the decoder meets no error but runs out of input.
  truncated.resize(truncated.size() / 2);
  f.file("/index.html", kIndex)
      .file("/update.html", kUpdate)
      .file("/docs/index.html", "<html><body>docs</body></html>")
      .file("/main.js", kMain)
      .file("/big.js", big)
      .file("/locales/zh-Hant.json", "{\"nav.play\": \"\xE9\x96\x8B\xE5\xA7\x8B\"}")
      .file("/fonts/fonts.css", "@font-face { font-family: Teko; }\n")
      .file("/fonts/teko-500-latin.woff2", kFont)
      .file("/fonts/licenses/teko-OFL.txt", "SIL Open Font License 1.1\n")
      .file("/world/portal.webp", kWebp)
      .file("/notes.txt", "<html>marked up notes</html>")
      .file("/logo.svg", "<html>not really svg</html>")
      .file("/caf\xC3\xA9.json", "[1]")
      .stored("/damaged.js", "this was never Brotli")
      .stored("/truncated.js", truncated)
      .stored("/trailing.js", brotli("x = 1;") + "junk");
  f.scripts = {{HashKind::script, "'sha256-AAAA'"}, {HashKind::script, "'sha256-BBBB'"}};
  // Kept in the fixture because the page entry below holds only a span of it; a local vector would
  // be gone when this function returns.
  f.update_hashes = {{HashKind::script, "'sha256-INLINE'"}, {HashKind::style, "'sha256-STYLE'"}};
  f.pages = {{"/index.html", {}}, {"/update.html", f.update_hashes}};
  return f;
}

// If a name were sent twice, the later value would win.
std::map<std::string, std::string> headers(const shell::Asset& a) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : a.headers) out[name] = value;
  return out;
}

TEST(Serve, AnswersEachRequestPathWithBytesStatusTypeAndPolicy) {
  // Declared before the assets, which keep a reference to its table and so must be destroyed
  // first.
  Fixture f;
  TableAssets assets(launcher_like(f).done(), std::string(kPolicy));
  const std::string index_policy =
      "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'; style-src 'self'; font-src 'self'; "
      "img-src 'self' data:; connect-src 'self'";
  // The page's own script hash comes before the table's script hashes, and its style hash goes to
  // "style-src".
  const std::string update_policy =
      "default-src 'self'; script-src 'self' 'sha256-INLINE' 'sha256-AAAA' 'sha256-BBBB'; style-src 'self' "
      "'sha256-STYLE'; font-src 'self'; img-src 'self' data:; connect-src 'self'";
  struct Case {
    std::string path;
    std::string body;
    std::string type;
    // Empty means that the header must be absent, not merely blank.
    std::optional<std::string> policy;
  };
  const Case cases[] = {
      {"/", kIndex, "text/html", index_policy},                 // the bare origin
      {"", kIndex, "text/html", index_policy},                  // an empty path
      {"/index", kIndex, "text/html", index_policy},
      {"/update", kUpdate, "text/html", update_policy},         // a page without ".html"
      {"/update.html", kUpdate, "text/html", update_policy},
      {"/docs", "<html><body>docs</body></html>", "text/html", index_policy},  // a folder's index page
      {"/fonts/", kIndex, "text/html", index_policy},           // neither /fonts.html nor /fonts/index.html
      {"/missing.js", kIndex, "text/html", index_policy},       // a missing file: the main page, by its signature
      {"/main.js/", kMain, "text/javascript", std::nullopt},    // a trailing slash
      {"/main.js", kMain, "text/javascript", std::nullopt},
      {"/big.js", big_text(), "text/javascript", std::nullopt},  // many working buffers
      {"/locales/zh%2DHant.json", "{\"nav.play\": \"\xE9\x96\x8B\xE5\xA7\x8B\"}", "application/json", std::nullopt},
      {"/caf%C3%A9.json", "[1]", "application/json", std::nullopt},
      {"/fonts/fonts.css", "@font-face { font-family: Teko; }\n", "text/css", std::nullopt},
      {"/fonts/teko-500-latin.woff2", kFont, "application/font-woff", std::nullopt},
      {"/fonts/licenses/teko-OFL.txt", "SIL Open Font License 1.1\n", "text/plain", std::nullopt},
      {"/world/portal.webp", kWebp, "image/webp", std::nullopt},
      {"/notes.txt", "<html>marked up notes</html>", "text/html", std::nullopt},  // the signature decides
      {"/logo.svg", "<html>not really svg</html>", "image/svg+xml", std::nullopt},  // except for ".svg"
      {"/damaged.js", kIndex, "text/html", index_policy},  // damaged entries count as missing
      {"/truncated.js", kIndex, "text/html", index_policy},
      {"/trailing.js", kIndex, "text/html", index_policy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("path \"" + c.path + "\"");
    auto a = assets.serve(c.path, "tolva://app");
    EXPECT_EQ(a.status, 200);
    // Shows at most the first 80 bytes on failure, since one body is over 100,000 bytes long.
    EXPECT_TRUE(a.body == c.body) << a.body.substr(0, 80);
    EXPECT_EQ(a.content_type, c.type);
    auto h = headers(a);
    EXPECT_EQ(h["Access-Control-Allow-Origin"], "tolva://app");
    // Has to come before the lookup below, because operator[] on a map inserts a missing name.
    EXPECT_EQ(h.contains("Content-Security-Policy"), c.policy.has_value());
    if (c.policy) { EXPECT_EQ(h["Content-Security-Policy"], *c.policy); }
  }
}

// The table still holds "/main.js", so the miss comes from the lookup and not from an empty table.
TEST(Serve, AnswersAMissWithTheExactTextWhenEvenTheMainPageIsMissingOrDamaged) {
  struct Case {
    std::string path;
    std::string body;
  };
  // The text quotes the normalized path: both outer slashes are gone from "nothing/here", and the
  // byte from "%FF" has become the replacement character.
  const Case cases[] = {
      {"/", "asset not found: index.html"},
      {"/nothing/here/", "asset not found: nothing/here"},
      {"/%FFx%zz%4", "asset not found: \xEF\xBF\xBDx%zz%4"},  // invalid UTF-8 and stray percent signs
  };
  // A main page that is absent and one that is present but does not decompress must give the same
  // answer.
  for (bool damaged : {false, true}) {
    Fixture f;
    f.file("/main.js", kMain);
    if (damaged) f.stored("/index.html", "\xFF\xFF\xFF");
    TableAssets assets(f.done(), std::string(kPolicy));
    for (const auto& c : cases) {
      auto a = assets.serve(c.path, "tolva://app");
      EXPECT_EQ(a.status, 500) << c.path;
      EXPECT_EQ(a.content_type, "text/plain");
      EXPECT_EQ(a.body, c.body);
      auto h = headers(a);
      EXPECT_EQ(h["Access-Control-Allow-Origin"], "tolva://app");
      EXPECT_FALSE(h.contains("Content-Security-Policy"));
    }
  }
}

TEST(Serve, GetsEntriesExactlyAndListsPageHashesBeforeTheScripts) {
  Fixture f;
  const Table& t = launcher_like(f).done();
  EXPECT_EQ(get(t, "/main.js"), kMain);
  // get takes keys literally: letter case, the leading slash and a trailing slash all matter, as
  // only request_path normalizes.
  for (const char* miss : {"/Main.js", "main.js", "/main.js/", "/damaged.js", "/truncated.js"})
    EXPECT_EQ(get(t, miss), std::nullopt) << miss;
  auto texts = [](const std::vector<Hash>& hashes) {
    std::vector<std::string_view> out;
    for (const auto& h : hashes) out.push_back(h.text);
    return out;
  };
  EXPECT_EQ(texts(page_hashes(t, "/update.html")),
            (std::vector<std::string_view>{"'sha256-INLINE'", "'sha256-STYLE'", "'sha256-AAAA'", "'sha256-BBBB'"}));
  EXPECT_EQ(texts(page_hashes(t, "/index.html")), (std::vector<std::string_view>{"'sha256-AAAA'", "'sha256-BBBB'"}));
  // A page the table does not list gets the script hashes alone, just as a listed page without
  // hashes of its own does.
  EXPECT_EQ(texts(page_hashes(t, "/elsewhere.html")), texts(page_hashes(t, "/index.html")));
}

TEST(Serve, WorksOutContentTypesFromSignaturesThenExtensions) {
  struct Case {
    std::string path, bytes, type;
  };
  // The "s" suffix keeps the NUL bytes that a plain literal would lose. In "dir.d/file" the last
  // dot lies in the folder name, so the extension looked up is "d/file", which matches nothing.
  const Case cases[] = {
      {"a.html", "  \n<!DOCTYPE html><p>", "text/html"},
      {"a.js", "\xEF\xBB\xBF<html lang=en>", "text/html"},
      {"a.js", "<htmlish>", "text/javascript"},
      {"a.css", "<!doctype htmlx>", "text/css"},
      {"a", "wOFF\0\0"s, "application/font-woff"},
      {"a.png", "RIFF\0\0\0\0WEBP"s, "image/webp"},
      {"a.txt", "\0\0\0\0WEBP"s, "text/plain"},  // WEBP without RIFF is no WebP
      {"a.txt", "\0\0\1\0"s, "image/vnd.microsoft.icon"},
      {"a.bin", "\x89PNG\r\n\x1a\n", "image/png"},
      {"a.ico", "xx", "image/vnd.microsoft.icon"},
      {"a.mjs", "export {}", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.svg", "wOF2", "image/svg+xml"},
      {"a.txt", "text", "text/plain"},
      {"a.woff2", "not a font", "text/html"},  // an unknown extension
      {"README", "text", "text/html"},          // no dot
      {"dir.d/file", "text", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type(c.path, c.bytes), c.type) << c.path;
}

TEST(Serve, MergesHashesIntoThePolicyKeepingItsDirectives) {
  std::vector<Hash> hashes = {{HashKind::script, "'sha256-S'"}, {HashKind::style, "'sha256-T'"}};
  // With no hashes the policy is still taken apart and rebuilt, and comes out unchanged because it
  // already has single spaces and no empty parts.
  EXPECT_EQ(page_policy(kPolicy, {}), kPolicy);
  // Extra spaces and the empty part between the semicolons vanish. Neither directive exists yet,
  // so both are appended, in the order of the hashes.
  EXPECT_EQ(page_policy("  default-src  'self' ;; img-src data: ", hashes),
            "default-src 'self'; img-src data:; script-src 'sha256-S'; style-src 'sha256-T'");
  EXPECT_EQ(page_policy("script-src 'self'", hashes), "script-src 'self' 'sha256-S'; style-src 'sha256-T'");
}

}  // namespace
}  // namespace tolva::assets
