#pragma once
// The flag registry behind rex/cvar.h, shared with the SDK layer's test library.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rex/cvar.h"

namespace rex::cvar::detail {

using Callback = std::function<void(const std::string&)>;

struct Registry {
  // Recursive: a setter or getter may read other flags by name.
  std::recursive_mutex mutex;
  // Entries live behind pointers so that GetFlagInfo's answer stays put.
  std::map<std::string, std::unique_ptr<FlagEntry>, std::less<>> flags;
  std::vector<const FlagEntry*> order;
  std::map<std::string, std::vector<Callback>, std::less<>> callbacks;
  std::set<std::string, std::less<>> pending_restart;
  std::function<bool(std::string_view)> is_key_name;
};

Registry& registry();

}  // namespace rex::cvar::detail
