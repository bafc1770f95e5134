#pragma once
// Runtime flags: named, typed values set from the command line, the
// environment, the configuration file and the game's own menus.
//
// A flag's owner keeps the value in a function-local static reached through
// `FLAGS_<name>_storage_()` and registers it with a static FlagRegistrar.
// Every change by name goes through the registry, which checks the flag's
// constraints before its setter sees the text.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rex::cvar {

enum class FlagType { Boolean, Int32, Double, String };
enum class Lifecycle { kInitOnly, kHotReload, kRequiresRestart };
// Where a flag's current value came from.
enum class FlagSource { kDefault, kCommandLine, kEnvironment, kConfigFile, kRuntime };

struct FlagConstraints {
  std::optional<double> min;
  std::optional<double> max;
  std::vector<std::string> allowed;  // empty: any text
  std::function<bool(std::string_view)> validator;
  std::string expects;  // what the validator takes, in words, for its refusal
};

struct FlagEntry {
  std::string name;
  FlagType type = FlagType::String;
  std::string category;
  std::string description;
  std::function<bool(std::string_view)> setter;
  std::function<std::string()> getter;
  std::function<void()> command;  // runs after every accepted set
  Lifecycle lifecycle = Lifecycle::kHotReload;
  FlagConstraints constraints;
  std::string default_value;  // empty: the getter's text at registration
  bool debug_only = false;
  FlagSource source = FlagSource::kDefault;
};

// What a flag of the category "Binds" may hold besides nothing: a key's
// name. The layer that knows the key names sets the check; until then any
// text passes.
void SetKeyNameCheck(std::function<bool(std::string_view)> is_key_name);

// The value rules every flag follows.
bool ParseBool(std::string_view text);  // "1", "yes", "true" (exactly); anything else false
std::optional<double> ParseDouble(std::string_view text);         // finite numbers only
std::optional<std::int32_t> ParseInt32(std::string_view text);    // decimal text only
std::string FormatBool(bool value);                               // "true" / "false"
std::string FormatDouble(double value);                           // six decimals

// A complete entry whose setter and getter follow the value rules, bound to
// the storage; the default is the storage's value now.
FlagEntry MakeFlag(std::string name, bool& storage, std::string category, std::string description);
FlagEntry MakeFlag(std::string name, std::int32_t& storage, std::string category,
                   std::string description);
FlagEntry MakeFlag(std::string name, double& storage, std::string category, std::string description);
FlagEntry MakeFlag(std::string name, std::string& storage, std::string category,
                   std::string description);

// False (with a warning) when a flag of that name is already registered.
bool RegisterFlag(FlagEntry entry);
void UnregisterFlag(std::string_view name);

// Registers the flag for its own lifetime. The modifiers change the
// registered entry and chain on a temporary or a named registrar.
class FlagRegistrar {
 public:
  explicit FlagRegistrar(FlagEntry entry);
  ~FlagRegistrar();
  FlagRegistrar(FlagRegistrar&& other) noexcept;
  FlagRegistrar(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(const FlagRegistrar&) = delete;
  FlagRegistrar& operator=(FlagRegistrar&&) = delete;

  FlagRegistrar& allowed(std::vector<std::string> values) &;
  FlagRegistrar& range(double min, double max) &;
  FlagRegistrar& lifecycle(Lifecycle lifecycle) &;
  // `expects` says in words what `check` takes: "off, fps or detailed".
  FlagRegistrar& validate(std::string expects, std::function<bool(std::string_view)> check) &;
  FlagRegistrar&& allowed(std::vector<std::string> values) && { return std::move(allowed(std::move(values))); }
  FlagRegistrar&& range(double min, double max) && { return std::move(range(min, max)); }
  FlagRegistrar&& lifecycle(Lifecycle l) && { return std::move(lifecycle(l)); }
  FlagRegistrar&& validate(std::string expects, std::function<bool(std::string_view)> check) && {
    return std::move(validate(std::move(expects), std::move(check)));
  }

  const std::string& name() const { return name_; }

 private:
  std::string name_;  // empty when this registrar does not own a registration
};

// Applies every `--name=value` (a bare `--name` sets a Boolean flag) and
// returns the other arguments after argv[0], in order. Everything after a
// bare `--` is an argument. Unknown and refused flags are logged and dropped.
std::vector<std::string> Init(int argc, char** argv);

// `REX_<NAME>` in the environment sets flag <name>, e.g. REX_LOG_LEVEL=debug.
void ApplyEnvironment();

// Every top-level key of the TOML file sets the flag of that name; tables are
// skipped. A missing file is no error. A file that is not valid TOML logs one
// warning naming the line and applies nothing; then the answer is false. So
// do a folder, a link to nothing and a file that cannot be read, each named
// by `path`.
bool LoadConfig(const std::filesystem::path& path);
// The same for the file's text; `origin` names it in the log.
bool LoadConfigText(std::string_view text, const std::string& origin);

// Called after the flag's value changed by any path, with the text given.
void RegisterChangeCallback(std::string_view name, std::function<void(const std::string&)> callback);

// The registered entry, or null. Valid until the flag is unregistered.
const FlagEntry* GetFlagInfo(std::string_view name);
// Entries in registration order.
std::vector<const FlagEntry*> ListFlags();

// The current value as text; empty for an unknown flag.
std::string GetFlagByName(std::string_view name);
// False when the flag is unknown or refuses the text; the value then stays.
bool SetFlagByName(std::string_view name, std::string_view text);
// As SetFlagByName, with the reason for a refusal.
std::expected<void, std::string> SetFlag(std::string_view name, std::string_view text,
                                         FlagSource source = FlagSource::kRuntime);
void ResetToDefault(std::string_view name);

// Flags of lifecycle kRequiresRestart whose value changed since start.
std::vector<std::string> PendingRestartFlags();
void ClearPendingRestartFlags();

}  // namespace rex::cvar

// Declares and defines a flag's storage accessor; DEFINE also registers it.
// Extra arguments are registrar modifiers: `.allowed({"a", "b"})`.
#define REX_DECLARE_FLAG(type, name) type& FLAGS_##name##_storage_()
#define REX_DEFINE_FLAG(type, name, default_value, category, description, ...)           \
  type& FLAGS_##name##_storage_() {                                                     \
    static type value = default_value;                                                  \
    return value;                                                                       \
  }                                                                                     \
  namespace {                                                                           \
  const ::rex::cvar::FlagRegistrar rex_flag_registrar_##name =                          \
      ::rex::cvar::FlagRegistrar(                                                       \
          ::rex::cvar::MakeFlag(#name, FLAGS_##name##_storage_(), category, description)) \
          __VA_ARGS__;                                                                  \
  }
