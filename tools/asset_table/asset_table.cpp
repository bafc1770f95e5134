#include "asset_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace tolva::asset_table {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFontsCss = "/fonts/fonts.css";

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return fail("cannot read " + path.string());
  return std::move(bytes).str();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "barlow-condensed-500-latin-ext.woff2" -> {"barlow-condensed", "500", "latin-ext"}: the
// weight is the first segment of digits.
struct FontName {
  std::string family, weight, subset;
};

std::optional<FontName> parse_font_name(std::string_view name) {
  if (!name.ends_with(".woff2")) return std::nullopt;
  name.remove_suffix(6);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    auto dash = name.find('-', start);
    parts.push_back(name.substr(start, dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    if (!is_digits(parts[i])) continue;
    FontName f;
    f.weight = parts[i];
    for (std::size_t k = 0; k < i; ++k) f.family += (k ? "-" : "") + std::string(parts[k]);
    for (std::size_t k = i + 1; k < parts.size(); ++k) f.subset += (k > i + 1 ? "-" : "") + std::string(parts[k]);
    return f;
  }
  return std::nullopt;
}

// The relative file names that url(...) references in a style sheet.
std::vector<std::string> css_urls(std::string css) {
  static const std::regex comment(R"(/\*[\s\S]*?\*/)");
  static const std::regex url(R"(url\(\s*(["']?)([^"')]+)\1\s*\))");
  css = std::regex_replace(css, comment, " ");
  std::vector<std::string> out;
  for (std::sregex_iterator it(css.begin(), css.end(), url), end; it != end; ++it) out.push_back((*it)[2].str());
  return out;
}

Result<> add_fonts(std::vector<Source>& sources, const fs::path& frontend, const fs::path& fontsource) {
  auto has = [&](std::string_view key) {
    return std::any_of(sources.begin(), sources.end(), [&](const Source& s) { return s.key == key; });
  };
  if (!has(kFontsCss)) return {};
  auto css = read_file(frontend / "fonts" / "fonts.css");
  if (!css) return fail(css.error());
  std::set<std::string> families;
  for (const auto& name : css_urls(*css)) {
    if (name.starts_with("data:")) continue;
    std::string key = "/fonts/" + name;
    if (has(key)) continue;
    auto font = name.find_first_of("/\\:?#") == std::string::npos ? parse_font_name(name) : std::nullopt;
    if (!font)
      return fail("fonts/fonts.css names " + name + ", which the front end does not hold and no font package gives");
    fs::path file = fontsource / font->family / "files" /
                    (font->family + "-" + font->subset + "-" + font->weight + "-normal.woff2");
    if (!fs::is_regular_file(file))
      return fail("fonts/fonts.css names " + name + ", but " + file.string() +
                  " is missing: install the font packages with scripts/install-deps");
    sources.push_back({key, file});
    families.insert(font->family);
  }
  for (const auto& family : families) {
    std::string key = "/fonts/licenses/" + family + "-OFL.txt";
    if (has(key)) continue;
    fs::path file = fontsource / family / "LICENSE";
    if (!fs::is_regular_file(file)) return fail("the font package " + family + " has no licence text at " + file.string());
    sources.push_back({key, file});
  }
  return {};
}

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(4 * ((size + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, int(size));
  out.resize(std::size_t(n));
  return out;
}

Result<std::string> compress(std::string_view bytes, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) size = bytes.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return fail("Brotli could not compress the data");
  out.resize(size);
  return out;
}

// A C++ string literal of any bytes, split over lines. Escapes are always
// three octal digits, so a following digit never joins one.
std::string literal(std::string_view bytes, std::string_view indent) {
  std::string out = "\"";
  std::size_t column = 0;
  for (unsigned char c : bytes) {
    if (column >= 100) {
      out += "\"\n";
      out += indent;
      out += '"';
      column = 0;
    }
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += char(c);
      column += 1;
    } else {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
      column += 4;
    }
  }
  return out + "\"sv";
}

template <class T, class F>
void render_array(std::ostringstream& out, std::string_view type, std::string_view name, const std::vector<T>& items,
                  F&& item) {
  if (items.empty()) {
    out << "constexpr std::span<const " << type << "> " << name << "{};\n";
    return;
  }
  out << "constexpr " << type << " " << name << "Data[] = {\n";
  for (const auto& i : items) out << "    " << item(i) << ",\n";
  out << "};\n";
  out << "constexpr std::span<const " << type << "> " << name << "{" << name << "Data};\n";
}

std::string hash_item(const Hash& h) {
  return std::string("{HashKind::") + (h.kind == HashKind::script ? "script" : "style") + ", " + literal(h.text, "") +
         "}";
}

}  // namespace

Result<std::vector<Source>> collect(const fs::path& frontend, const fs::path& fontsource) {
  std::error_code ec;
  if (!fs::is_directory(frontend, ec)) return fail("the front-end folder " + frontend.string() + " is missing");
  std::vector<Source> sources;
  fs::recursive_directory_iterator it(frontend, fs::directory_options::follow_directory_symlink, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    fs::path rel = it->path().lexically_relative(frontend);
    std::string name = it->path().filename().string();
    bool top = it.depth() == 0;
    bool skipped = name.starts_with(".") || (top && (name == "CMakeLists.txt" || name == "tests"));
    if (skipped) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) sources.push_back({"/" + rel.generic_string(), it->path()});
  }
  if (ec) return fail("cannot list " + frontend.string() + ": " + ec.message());
  if (auto fonts = add_fonts(sources, frontend, fontsource); !fonts) return fail(fonts.error());
  std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.key < b.key; });
  return sources;
}

std::string csp_hash(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return "'sha256-" + base64(digest, sizeof digest) + "'";
}

std::vector<Hash> inline_hashes(std::string_view html) {
  std::vector<Hash> out;
  const std::string low = lower(html);
  for (std::size_t at = 0; (at = low.find('<', at)) != std::string::npos; ++at) {
    HashKind kind;
    std::string_view tag;
    if (low.compare(at + 1, 6, "script") == 0) kind = HashKind::script, tag = "script";
    else if (low.compare(at + 1, 5, "style") == 0) kind = HashKind::style, tag = "style";
    else continue;
    std::size_t after = at + 1 + tag.size();
    if (after >= low.size() || !(std::isspace(static_cast<unsigned char>(low[after])) || low[after] == '>')) continue;
    std::size_t open_end = low.find('>', after);
    if (open_end == std::string::npos) break;
    std::string_view attributes(low.data() + after, open_end - after);
    std::size_t close = low.find("</" + std::string(tag), open_end);
    if (close == std::string::npos) break;
    static const std::regex src(R"((^|\s)src\s*=)");
    bool external = kind == HashKind::script && std::regex_search(std::string(attributes), src);
    if (!external) out.push_back({kind, csp_hash(html.substr(open_end + 1, close - open_end - 1))});
    at = close;
  }
  return out;
}

Result<Table> build(const std::vector<Source>& sources, int quality) {
  Table table;
  for (const auto& s : sources) {
    auto bytes = read_file(s.file);
    if (!bytes) return fail(bytes.error());
    auto stored = compress(*bytes, quality);
    if (!stored) return fail(s.key + ": " + stored.error());
    table.entries.push_back({s.key, std::move(*stored)});
    if (s.key.ends_with(".js")) table.scripts.push_back(csp_hash(*bytes));
    if (s.key.ends_with(".html")) table.pages[s.key] = inline_hashes(*bytes);
  }
  std::sort(table.entries.begin(), table.entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::sort(table.scripts.begin(), table.scripts.end());
  return table;
}

std::string render(const Table& table) {
  std::ostringstream out;
  out << "// Generated by tolva-asset-table from the front-end folder; do not edit.\n"
         "#include \"assets/table.h\"\n\n"
         "namespace tolva::assets {\n"
         "namespace {\n"
         "using namespace std::string_view_literals;\n\n";
  render_array(out, "Entry", "kEntries", table.entries, [](const Entry& e) {
    return "{" + literal(e.key, "") + ",\n     " + literal(e.stored, "     ") + "}";
  });
  std::vector<Hash> scripts;
  for (const auto& text : table.scripts) scripts.push_back({HashKind::script, text});
  render_array(out, "Hash", "kScripts", scripts, hash_item);
  std::vector<std::pair<std::string, std::string>> pages;  // key, name of its hash array
  int n = 0;
  for (const auto& [key, hashes] : table.pages) {
    std::string name = "kPage" + std::to_string(n++);
    render_array(out, "Hash", name, hashes, hash_item);
    pages.emplace_back(key, name);
  }
  render_array(out, "PageHashes", "kPages", pages,
               [](const auto& p) { return "{" + literal(p.first, "") + ", " + p.second + "}"; });
  out << "\n}  // namespace\n\n"
         "const Table& embedded_table() {\n"
         "  static constexpr Table table{kEntries, kScripts, kPages};\n"
         "  return table;\n"
         "}\n\n"
         "}  // namespace tolva::assets\n";
  return std::move(out).str();
}

std::string manifest(const std::vector<Source>& sources) {
  std::string out;
  for (const auto& s : sources) out += s.key + "\t" + s.file.string() + "\n";
  return out;
}

}  // namespace tolva::asset_table
