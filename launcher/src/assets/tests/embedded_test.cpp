// Checks the launcher's own generated table against its source files with
// tools that know nothing of it: the brotli program and Python's hashlib.
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "host_env/command.h"

namespace tolva::assets {
namespace {
namespace fs = std::filesystem;

// Must contain "script-src", since the hash test below cuts that directive out of the served
// policy by name.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; "
    "connect-src 'self'";

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Key to source file, as the build wrote it beside the table.
std::map<std::string, fs::path> manifest() {
  // The map orders its keys by bytes, the same order the table's entries must have, so the two can
  // be compared directly.
  std::map<std::string, fs::path> out;
  std::ifstream in(TOLVA_ASSET_MANIFEST);
  std::string line;
  while (std::getline(in, line)) {
    // Each line is key, tab, path; a line without a tab is skipped.
    auto tab = line.find('\t');
    if (tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return out;
}

// The first element is the program, the rest its arguments. If it cannot be started, the error
// text is returned in place of its output, so the caller's comparison fails and shows the cause; a
// failing exit status is recorded as a test failure as well.
std::string run(std::vector<std::string> argv) {
  os::Command c(argv[0]);
  c.args(std::vector(argv.begin() + 1, argv.end()));
  auto out = c.output();
  if (!out) return "failed to run " + argv[0] + ": " + out.error();
  EXPECT_TRUE(out->status.success()) << argv[0] << ": " << out->err;
  return out->out;
}

struct TempDir {
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path path = fs::temp_directory_path() / ("tolva-assets-" + std::to_string(getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

TEST(EmbeddedTable, HoldsEveryFrontEndFileAndNothingElse) {
  const auto sources = manifest();
  ASSERT_FALSE(sources.empty());
  ASSERT_TRUE(sources.contains("/index.html"));
  const Table& t = embedded_table();
  std::vector<std::string> keys;
  for (const auto& e : t.entries) keys.emplace_back(e.key);
  std::vector<std::string> want;
  for (const auto& [key, file] : sources) want.push_back(key);
  // Comparing whole lists catches a missing, extra, repeated or misplaced key at once.
  EXPECT_EQ(keys, want);  // the same keys, in byte order
  for (const auto& key : keys) {
    EXPECT_FALSE(key.starts_with("/tests/")) << key;
    EXPECT_NE(key, "/CMakeLists.txt");
    EXPECT_EQ(key.find("/."), std::string::npos) << key;
  }
}

// A file a page names (a style sheet, a preloaded face or module, a script, a
// picture) that the table lacks would only fail quietly in the window.
TEST(EmbeddedTable, HoldsEveryFileThePagesName) {
  // Excluding "#" and ":" leaves out links within the page and addresses with a scheme. A match
  // such as src="main.js" is looked up as "/main.js", so names count from the root.
  const std::regex named(R"re((?:href|src)="([^"#:]+)")re");
  for (const std::string page : {"/index.html", "/update.html"}) {
    SCOPED_TRACE(page);
    const std::string markup(get(embedded_table(), page).value_or(""));
    ASSERT_FALSE(markup.empty());
    int names = 0;
    for (std::sregex_iterator it(markup.begin(), markup.end(), named), end; it != end; ++it, ++names)
      EXPECT_TRUE(get(embedded_table(), "/" + (*it)[1].str()).has_value()) << (*it)[1];
    // Without this the loop would pass on a page where the pattern matched nothing.
    EXPECT_GT(names, 0);
  }
}

TEST(EmbeddedTable, EveryStoredEntryDecompressesWithTheBrotliProgramToItsSourceFile) {
  TempDir tmp;
  for (const auto& [key, file] : manifest()) {
    SCOPED_TRACE(key);
    // A plain linear search, so finding the stored bytes does not depend on the lookup in get,
    // which is checked separately below.
    auto it = std::find_if(embedded_table().entries.begin(), embedded_table().entries.end(),
                           [&](const Entry& e) { return e.key == key; });
    ASSERT_NE(it, embedded_table().entries.end());
    auto stored = tmp.path / "entry.br";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the brotli program opens it.
    std::ofstream(stored, std::ios::binary).write(it->stored.data(), std::streamsize(it->stored.size()));
    const std::string source = read(file);
    // Compared inside EXPECT_TRUE so that a failure does not print whole files, some of them
    // binary.
    EXPECT_TRUE(run({"brotli", "--decompress", "--stdout", stored.string()}) == source);
    EXPECT_TRUE(get(embedded_table(), key) == source);
    bool text = !key.ends_with(".woff2") && !key.ends_with(".webp");
    // Fonts and WebP pictures are already compressed and small files gain little, so only larger
    // text has to shrink to under half.
    if (text && source.size() > 2048) { EXPECT_LT(it->stored.size() * 2, source.size()); }
  }
}

TEST(EmbeddedTable, ScriptHashesAreTheSha256OfTheUncompressedScriptsSorted) {
  // With "-c", the paths appended below arrive as sys.argv[1:], and the program prints one
  // finished policy source for each.
  std::vector<std::string> argv = {
      "python3", "-c",
      "import base64, hashlib, sys\n"
      "for p in sys.argv[1:]:\n"
      "    print(\"'sha256-\" + base64.b64encode(hashlib.sha256(open(p, 'rb').read()).digest()).decode() + \"'\")\n"};
  for (const auto& [key, file] : manifest())
    if (key.ends_with(".js")) argv.push_back(file.string());
  std::vector<std::string> want;
  std::istringstream lines(run(argv));
  for (std::string line; std::getline(lines, line);) want.push_back(line);
  // The program answers in key order, while the table sorts its hashes by text.
  std::sort(want.begin(), want.end());
  ASSERT_FALSE(want.empty());

  std::vector<std::string> have;
  for (const auto& h : embedded_table().scripts) {
    EXPECT_EQ(h.kind, HashKind::script);
    // 8 characters of "'sha256-", 44 of Base64 for a 32-byte digest and the closing quote make 53.
    EXPECT_EQ(h.text.size(), 53u);
    have.emplace_back(h.text);
  }
  EXPECT_EQ(have, want);

  // The main page's policy carries every one of them.
  TableAssets assets(embedded_table(), std::string(kPolicy));
  auto page = assets.serve("/", "tolva://app");
  std::string policy;
  for (const auto& [name, value] : page.headers)
    if (name == "Content-Security-Policy") policy = value;
  // Narrowed to this one directive, up to its ";", so a hash placed under another directive would
  // not count.
  std::string script_src = policy.substr(policy.find("script-src"));
  script_src = script_src.substr(0, script_src.find(';'));
  for (const auto& h : want) EXPECT_NE(script_src.find(" " + h), std::string::npos) << h;
  for (const auto& p : embedded_table().pages) EXPECT_TRUE(p.hashes.empty()) << p.page;  // no inline code
}

TEST(EmbeddedTable, ServesEachKindOfFileWithItsContentType) {
  const std::map<std::string, std::string> by_extension = {
      {"html", "text/html"},        {"js", "text/javascript"}, {"css", "text/css"},
      {"json", "application/json"}, {"txt", "text/plain"},     {"woff2", "application/font-woff"},
      {"webp", "image/webp"},
  };
  TableAssets assets(embedded_table(), std::string(kPolicy));
  for (const auto& [key, file] : manifest()) {
    auto a = assets.serve(key, "tolva://app");
    EXPECT_EQ(a.status, 200) << key;
    // A missing file would be answered with the main page and status 200 too, so it is the body
    // that proves the right entry was served.
    EXPECT_TRUE(a.body == read(file)) << key;
    auto type = by_extension.find(key.substr(key.rfind('.') + 1));
    if (type != by_extension.end()) { EXPECT_EQ(a.content_type, type->second) << key; }
  }
}

}  // namespace
}  // namespace tolva::assets
