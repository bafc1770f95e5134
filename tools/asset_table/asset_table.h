// Turns the launcher's front-end folder and the font packages it names into
// the embedded asset table: Brotli-compressed entries keyed by "/" + path,
// the sorted script hashes and the pages' inline hashes, written as a C++
// source against launcher/src/assets/table.h.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::asset_table {

template <class T = void>
using Result = std::expected<T, std::string>;

// One file of the table: its key and where its bytes come from.
struct Source {
  std::string key;
  std::filesystem::path file;
};

// Every file of the front-end folder except its build file, its tests and
// hidden files; then every font file that "fonts/fonts.css" names and the
// folder does not hold, taken from the @fontsource packages in `fontsource`,
// with each such family's licence text as "fonts/licenses/<family>-OFL.txt".
// Sorted by key.
Result<std::vector<Source>> collect(const std::filesystem::path& frontend, const std::filesystem::path& fontsource);

enum class HashKind { script, style };

struct Hash {
  HashKind kind;
  std::string text;  // "'sha256-" + Base64 of the digest + "'"
  bool operator==(const Hash&) const = default;
};

struct Entry {
  std::string key;
  std::string stored;  // Brotli
};

struct Table {
  std::vector<Entry> entries;         // sorted by key
  std::vector<std::string> scripts;   // one hash a ".js" key, sorted
  std::map<std::string, std::vector<Hash>> pages;  // inline hashes of each ".html" key
};

Result<Table> build(const std::vector<Source>& sources, int quality = 11);

// The content security policy source for these bytes.
std::string csp_hash(std::string_view bytes);
// Hashes of the inline <script> and <style> elements of a page.
std::vector<Hash> inline_hashes(std::string_view html);

// The C++ source defining tolva::assets::embedded_table().
std::string render(const Table& table);
// One "key<TAB>file" line a source, for the build's own checks.
std::string manifest(const std::vector<Source>& sources);

}  // namespace tolva::asset_table
