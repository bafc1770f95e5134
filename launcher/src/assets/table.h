// The shape of the embedded asset table. tolva-asset-table generates the
// launcher's own table from launcher/frontend/ at build time.
#pragma once

#include <span>
#include <string_view>

namespace tolva::assets {

enum class HashKind { script, style };

// A content security policy source: "'sha256-" + Base64 digest + "'".
struct Hash {
  HashKind kind;
  std::string_view text;
};

struct Entry {
  std::string_view key;     // "/" + the file's path in the front-end folder
  std::string_view stored;  // the file's bytes, Brotli-compressed
};

struct PageHashes {
  std::string_view page;
  std::span<const Hash> hashes;  // its inline scripts and styles
};

struct Table {
  std::span<const Entry> entries;  // sorted by key
  std::span<const Hash> scripts;   // one a ".js" entry, sorted by text
  std::span<const PageHashes> pages;
};

const Table& embedded_table();

}  // namespace tolva::assets
