/*
 * Keeps whole responses in a map keyed by request path: add() fills it and serve() looks up one
 * exact key.
 */
#include "shell/assets.h"

namespace tolva::shell {

MapAssets& MapAssets::add(std::string path, std::string content_type, std::string body) {
  // A repeated path replaces the earlier entry.
  entries_[std::move(path)] = Entry{std::move(content_type), std::move(body)};
  return *this;
}

Asset MapAssets::serve(std::string_view path, std::string_view origin) const {
  // Both "" and "/" become "/index.html"; other paths must match a key exactly, leading slash
  // included.
  std::string key = path.empty() || path == "/" ? "/index.html" : std::string(path);
  Asset asset;
  asset.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    asset.status = 500;
    asset.content_type = "text/plain";
    asset.body = "asset not found: " + key;
    return asset;
  }
  asset.content_type = it->second.content_type;
  asset.body = it->second.body;
  if (key.ends_with(".html")) asset.headers.emplace_back("Content-Security-Policy", csp_);
  return asset;
}

}  // namespace tolva::shell
