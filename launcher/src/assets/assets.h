// Serving the launcher's own origin from an asset table: the request path's
// fallback chain, the content type by file signature and extension, and the
// pages' security policy with the script hashes merged in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/table.h"
#include "shell/context.h"

namespace tolva::assets {

// The entry's bytes, or none when the key is missing or its stored bytes do
// not decompress.
std::optional<std::string> get(const Table& table, std::string_view key);
// The page's own hashes followed by every script hash.
std::vector<Hash> page_hashes(const Table& table, std::string_view key);

// A request path as the table sees it: one trailing "/" dropped,
// percent-decoded, empty meaning "index.html", the leading "/" dropped.
std::string request_path(std::string_view raw);
// From the served bytes, unless the path ends in ".svg"; else by the path's extension.
std::string content_type(std::string_view path, std::string_view bytes);
// `policy` with script hashes added to "script-src" and style hashes to "style-src".
std::string page_policy(std::string_view policy, const std::vector<Hash>& hashes);

class TableAssets final : public shell::AssetProvider {
 public:
  TableAssets(const Table& table, std::string policy) : table_(table), policy_(std::move(policy)) {}
  shell::Asset serve(std::string_view path, std::string_view origin) const override;

 private:
  const Table& table_;
  std::string policy_;
};

}  // namespace tolva::assets
