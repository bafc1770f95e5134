// The pages' rights over the shell's built-in operations: the grant table
// that the launcher hands to the shell, and the check the shell runs for
// every such call. The launcher's own commands are outside it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "shell/result.h"

namespace tolva::permissions {

// Values an operation consults, such as the addresses an opener may open.
struct Scope {
  std::vector<std::string> allow, deny;
};

// Where the calling page comes from: the launcher's own pages, or a remote
// address matching `remote`.
struct Origin {
  bool own = true;
  std::string remote;
};

struct Grant {
  std::vector<std::string> windows;   // whole-name patterns; "*" and "?" are wildcards
  std::vector<std::string> webviews;
  Origin origin;
  std::optional<std::uint32_t> scope;
};

struct GrantTable {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
  std::map<std::uint32_t, Scope> scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;  // by facility

  // Denied first, then the allowed grants of the operation that name the
  // caller's window or web view and match its page's origin.
  bool allows(std::string_view operation, const shell::Caller& caller) const;
};

// The 99 built-in operations open to the launcher's windows.
std::span<const std::string_view> granted_operations();

// Every granted operation for the launcher's own pages in "main" and
// "update". Fails only on a malformed window pattern.
shell::Result<GrantTable> launcher_grants();

bool matches(std::string_view pattern, std::string_view name);
// A pattern names windows by their label characters and the wildcards.
shell::Result<> check_pattern(std::string_view pattern);

}  // namespace tolva::permissions
