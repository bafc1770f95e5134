// A small in-memory asset table: request path to bytes, pages served with
// the policy. Stands in until the generated table is plugged in, and serves
// the pages of tests.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace tolva::shell {

class MapAssets final : public AssetProvider {
 public:
  explicit MapAssets(std::string csp) : csp_(std::move(csp)) {}
  MapAssets& add(std::string path, std::string content_type, std::string body);
  Asset serve(std::string_view path, std::string_view origin) const override;

 private:
  struct Entry {
    std::string content_type, body;
  };
  std::string csp_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tolva::shell
