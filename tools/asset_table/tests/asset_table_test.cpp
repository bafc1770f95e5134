#include "asset_table.h"

#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tolva::asset_table {
namespace {
namespace fs = std::filesystem;

// A front-end folder and a font package folder, made by the test.
struct Folders {
  fs::path root = fs::temp_directory_path() / ("tolva-asset-table-" + std::to_string(getpid()));
  fs::path frontend = root / "frontend";
  fs::path fonts = root / "node_modules" / "@fontsource";
  Folders() { fs::create_directories(root); }
  ~Folders() { fs::remove_all(root); }
  void write(const fs::path& p, std::string_view text) const {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  void page(const std::string& rel, std::string_view text) const { write(frontend / rel, text); }
  void font_package(const std::string& family, const std::vector<std::string>& files) const {
    write(fonts / family / "LICENSE", "Copyright " + family + "\nSIL Open Font License, Version 1.1\n");
    for (const auto& f : files) write(fonts / family / "files" / f, "wOF2" + f);
  }
};

std::string decompress(const std::string& stored) {
  std::string out(1 << 20, '\0');
  std::size_t size = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void launcher_like(const Folders& f) {
  f.page("CMakeLists.txt", "add_test()");
  f.page("tests/page.test.js", "test()");
  f.page(".eslintrc", "{}");
  f.page("locales/.en.json.swp", "swap");
  f.page(".cache/x.js", "cached");
  f.page("index.html",
         "<!doctype html><html><head><script type=\"module\" src=\"main.js\"></script>"
         "<style>body{margin:0}</style><SCRIPT>window.a=1</SCRIPT></head></html>");
  f.page("update.html", "<!doctype html><script src=updateWindow.js></script>");
  f.page("main.js", "import './b.js';");
  f.page("b.js", "export const b = 1;");
  f.page("sub/tests/kept.js", "// only the top-level tests folder is left out");
  f.page("locales/en.json", "{}");
  f.page("fonts/fonts.css",
         "/* url(\"commented-out.woff2\") */\n"
         "@font-face { src: url(\"teko-500-latin.woff2\") format(\"woff2\"); }\n"
         "@font-face { src: url('barlow-condensed-600-latin-ext.woff2') format('woff2'); }\n"
         "@font-face { src: url(teko-600-latin.woff2); }\n"
         "@font-face { src: url(\"own-400-latin.woff2\"); }\n");
  f.page("fonts/own-400-latin.woff2", "wOF2own");
  f.font_package("teko", {"teko-latin-500-normal.woff2", "teko-latin-600-normal.woff2", "teko-latin-500-italic.woff2"});
  f.font_package("barlow-condensed", {"barlow-condensed-latin-ext-600-normal.woff2"});
  f.font_package("oswald", {"oswald-cyrillic-500-normal.woff2"});  // not named: left out
}

TEST(Collect, TakesTheFrontEndFilesAndTheNamedFontsWithTheirLicences) {
  Folders f;
  launcher_like(f);
  auto sources = collect(f.frontend, f.fonts);
  ASSERT_TRUE(sources) << sources.error();
  std::vector<std::pair<std::string, fs::path>> got;
  for (const auto& s : *sources) got.emplace_back(s.key, s.file);
  const std::vector<std::pair<std::string, fs::path>> want = {
      {"/b.js", f.frontend / "b.js"},
      {"/fonts/barlow-condensed-600-latin-ext.woff2",
       f.fonts / "barlow-condensed/files/barlow-condensed-latin-ext-600-normal.woff2"},
      {"/fonts/fonts.css", f.frontend / "fonts/fonts.css"},
      {"/fonts/licenses/barlow-condensed-OFL.txt", f.fonts / "barlow-condensed/LICENSE"},
      {"/fonts/licenses/teko-OFL.txt", f.fonts / "teko/LICENSE"},
      {"/fonts/own-400-latin.woff2", f.frontend / "fonts/own-400-latin.woff2"},
      {"/fonts/teko-500-latin.woff2", f.fonts / "teko/files/teko-latin-500-normal.woff2"},
      {"/fonts/teko-600-latin.woff2", f.fonts / "teko/files/teko-latin-600-normal.woff2"},
      {"/index.html", f.frontend / "index.html"},
      {"/locales/en.json", f.frontend / "locales/en.json"},
      {"/main.js", f.frontend / "main.js"},
      {"/sub/tests/kept.js", f.frontend / "sub/tests/kept.js"},
      {"/update.html", f.frontend / "update.html"},
  };
  EXPECT_EQ(got, want);
}

TEST(Collect, FailsClearlyWhenANamedFontIsNowhere) {
  struct Case {
    std::string css, error_part;
  };
  const Case cases[] = {
      {"src: url(\"teko-700-latin.woff2\");", "install the font packages with scripts/install-deps"},
      {"src: url(\"../outside.woff2\");", "names ../outside.woff2, which the front end does not hold"},
      {"src: url(\"logo.png\");", "names logo.png"},
  };
  for (const auto& c : cases) {
    Folders f;
    f.page("fonts/fonts.css", c.css);
    f.font_package("teko", {"teko-latin-500-normal.woff2"});
    auto sources = collect(f.frontend, f.fonts);
    ASSERT_FALSE(sources) << c.css;
    EXPECT_NE(sources.error().find(c.error_part), std::string::npos) << sources.error();
  }
  Folders f;
  EXPECT_FALSE(collect(f.frontend, f.fonts));  // no front-end folder at all
}

TEST(Build, CompressesEveryEntryAndHashesScriptsAndInlineCode) {
  Folders f;
  launcher_like(f);
  auto sources = collect(f.frontend, f.fonts);
  ASSERT_TRUE(sources);
  auto table = build(*sources, 5);
  ASSERT_TRUE(table) << table.error();
  ASSERT_EQ(table->entries.size(), sources->size());
  for (std::size_t i = 0; i < sources->size(); ++i) {
    EXPECT_EQ(table->entries[i].key, (*sources)[i].key);
    EXPECT_EQ(decompress(table->entries[i].stored), read((*sources)[i].file)) << (*sources)[i].key;
  }
  std::vector<std::string> scripts = {csp_hash("import './b.js';"), csp_hash("export const b = 1;"),
                                      csp_hash("// only the top-level tests folder is left out")};
  std::sort(scripts.begin(), scripts.end());
  EXPECT_EQ(table->scripts, scripts);
  EXPECT_EQ(table->pages.size(), 2u);
  EXPECT_EQ(table->pages.at("/index.html"),
            (std::vector<Hash>{{HashKind::style, csp_hash("body{margin:0}")}, {HashKind::script, csp_hash("window.a=1")}}));
  EXPECT_TRUE(table->pages.at("/update.html").empty());
}

TEST(Build, WritesContentSecurityPolicyHashes) {
  EXPECT_EQ(csp_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(csp_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  EXPECT_EQ(csp_hash("abc").size(), 53u);
  EXPECT_TRUE(inline_hashes("<script src=\"a.js\"></script><scripts>no</scripts><style >x</style>") ==
              (std::vector<Hash>{{HashKind::style, csp_hash("x")}}));
  EXPECT_TRUE(inline_hashes("<script data-src=\"a\">y</script>") ==
              (std::vector<Hash>{{HashKind::script, csp_hash("y")}}));
}

TEST(Render, WritesEveryByteAsAnEscapedLiteral) {
  Table t;
  t.entries.push_back({"/a\"b?.js", std::string("\0\1" "9\\\"?\xff\n", 8)});
  t.scripts = {"'sha256-x'"};
  t.pages["/index.html"] = {};
  std::string cpp = render(t);
  EXPECT_NE(cpp.find(R"({"/a\042b\077.js"sv,)"), std::string::npos) << cpp;
  EXPECT_NE(cpp.find(R"("\000\0019\134\042\077\377\012"sv})"), std::string::npos) << cpp;
  EXPECT_NE(cpp.find("constexpr std::span<const Hash> kPage0{};"), std::string::npos);
  EXPECT_NE(cpp.find(R"({"/index.html"sv, kPage0})"), std::string::npos);
  Table empty;
  EXPECT_NE(render(empty).find("constexpr std::span<const Entry> kEntries{};"), std::string::npos);
}

}  // namespace
}  // namespace tolva::asset_table
