/*
 * Keeps one process-wide table of named, typed settings and moves text in and out of them. An
 * entry holds setter and getter functions, usually over a variable that belongs to the code
 * registering the flag, and one mutex guards the table. Command line, environment, TOML files and
 * run-time changes all turn a value into text and pass it through SetFlag to Apply, which checks
 * it, stores it, records its source and then notifies. A config value never replaces one from the
 * command line; otherwise the later call wins. The same entries also yield the text of a defaults
 * file.
 */
#include "rex/cvar.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "rex/flag_defaults.h"
#include "rex/logging.h"

#include "cvar_registry.h"

namespace rex::cvar {

namespace detail {
// Function-local so that registrars of any translation unit can use it during
// static initialisation.
Registry& registry() {
  // A static registrar's constructor reaches this line before it finishes, so the registry is
  // destroyed after that registrar, whose destructor still needs it.
  static Registry r;
  return r;
}
}  // namespace detail

namespace {

using detail::Callback;
using detail::Registry;
using detail::registry;

// The caller must hold the registry lock. Entries sit behind unique_ptr, so the pointer stays good
// when other flags come and go, until this flag itself is unregistered.
FlagEntry* Find(Registry& r, std::string_view name) {
  auto it = r.flags.find(name);
  return it == r.flags.end() ? nullptr : it->second.get();
}

template <typename... Args>
void Log(spdlog::level::level_enum level, fmt::format_string<Args...> format, Args&&... args) {
  // Without a core logger the message is dropped, which lets flags register before logging is set
  // up; the level is tested first to spare the formatting.
  if (auto* logger = log::core(); logger && logger->should_log(level)) {
    logger->log(level, format, std::forward<Args>(args)...);
  }
}

std::string Quoted(std::string_view text) { return fmt::format("{:?}", text); }

// Why the flag refuses the text, or nothing when the text passes the flag's
// type rule and constraints.
std::optional<std::string> Refusal(const FlagEntry& e, std::string_view text) {
  // Called with the registry lock held, so the validator and the key check run under it too.
  // Boolean and String flags have no type rule here; only their constraints can refuse a text.
  const auto& c = e.constraints;
  std::optional<double> number;
  if (e.type == FlagType::Int32) {
    auto v = ParseInt32(text);
    if (!v) return fmt::format("flag {} takes a whole number, not {}", e.name, Quoted(text));
    number = *v;
  } else if (e.type == FlagType::Double) {
    number = ParseDouble(text);
    if (!number) return fmt::format("flag {} takes a number, not {}", e.name, Quoted(text));
  }
  // Both bounds belong to the range, and either may be unset. With 1 to 10, the text "10" passes
  // and "11" is refused; a flag with only a minimum reports "any" as its upper end.
  if (number && ((c.min && *number < *c.min) || (c.max && *number > *c.max))) {
    return fmt::format("flag {} takes a value from {} to {}, not {}", e.name,
                       c.min ? fmt::format("{}", *c.min) : "any", c.max ? fmt::format("{}", *c.max) : "any",
                       Quoted(text));
  }
  // Compares the text itself, not the number parsed from it: where the list holds "5", an Int32
  // flag refuses "05".
  if (!c.allowed.empty() && std::find(c.allowed.begin(), c.allowed.end(), text) == c.allowed.end()) {
    std::string list;
    for (const auto& a : c.allowed) list += (list.empty() ? "" : ", ") + Quoted(a);
    return fmt::format("flag {} takes one of {}, not {}", e.name, list, Quoted(text));
  }
  if (c.validator && !c.validator(text)) {
    if (c.expects.empty()) return fmt::format("flag {} refuses {}", e.name, Quoted(text));
    return fmt::format("flag {} takes {}, not {}", e.name, c.expects, Quoted(text));
  }
  // Until SetKeyNameCheck has supplied a function, key names pass unchecked. In the category
  // "Binds" the whole text is one name, and an empty text is accepted.
  if (const auto& is_key = registry().is_key_name) {
    if (e.category == "Binds" && !text.empty() && !is_key(text))
      return fmt::format("flag {} names no key: {}", e.name, Quoted(text));
    // A pad control's keys: names separated by commas, blanks around them.
    if (e.name.starts_with("keybind_")) {
      // For "W, Up," the pieces are "W", "Up" and an empty one, which is skipped. The min turns a
      // missing comma into the text's end, so the next start lies one past it and the loop stops.
      for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string_view name = text.substr(start, comma - start);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (!name.empty() && !is_key(name)) return fmt::format("flag {} names no key: {}", e.name, Quoted(name));
        start = comma + 1;
      }
    }
  }
  return std::nullopt;
}

// Runs the setter under the registry lock; the callbacks afterwards, outside it.
std::expected<void, std::string> Apply(std::string_view name, std::string_view text, FlagSource source,
                                       bool check) {
  // Callbacks and command are copied out under the lock and run after its release, so they can
  // call back into the registry, and the copies survive if the flag is unregistered meanwhile.
  auto& r = registry();
  std::vector<Callback> callbacks;
  std::function<void()> command;
  bool changed;
  {
    std::lock_guard lock(r.mutex);
    FlagEntry* e = Find(r, name);
    if (!e) return std::unexpected(fmt::format("there is no flag {}", name));
    if (check) {
      if (auto why = Refusal(*e, text)) return std::unexpected(*why);
    }
    std::string before = e->getter ? e->getter() : std::string();
    // An entry without a setter refuses every text. A refusal leaves here before the source
    // changes or anyone is notified.
    if (!e->setter || !e->setter(text)) {
      return std::unexpected(fmt::format("flag {} refuses {}", e->name, Quoted(text)));
    }
    // Recorded even when the value stays the same, so a command-line value equal to the default
    // still keeps the config file from setting the flag.
    e->source = source;
    // Compares the getter's texts, so setting a true flag to "yes" is no change. Without a getter
    // each successful set counts as one.
    changed = !e->getter || e->getter() != before;
    // Start-up sources set the value the program starts with; only later
    // changes (by the menus, or a reset) wait for a restart.
    bool later = source == FlagSource::kRuntime || source == FlagSource::kDefault;
    if (changed && later && e->lifecycle == Lifecycle::kRequiresRestart) {
      // Setting the old value again does not take the name out; only ClearPendingRestartFlags and
      // UnregisterFlag do.
      r.pending_restart.insert(e->name);
    }
    if (changed) {
      if (auto it = r.callbacks.find(name); it != r.callbacks.end()) callbacks = it->second;
    }
    command = e->command;
  }
  // Unlike the callbacks, the command runs after every successful set, whether or not the value
  // changed.
  if (command) command();
  const std::string value(text);
  // Callbacks receive the text as it was given, not as the getter writes it: a Boolean flag set
  // with "1" passes "1", not "true".
  for (const auto& callback : callbacks) callback(value);
  return {};
}

FlagEntry Make(std::string name, FlagType type, std::string category, std::string description,
               std::function<bool(std::string_view)> setter, std::function<std::string()> getter) {
  FlagEntry e;
  e.name = std::move(name);
  e.type = type;
  e.category = std::move(category);
  e.description = std::move(description);
  e.setter = std::move(setter);
  e.getter = std::move(getter);
  // What the storage holds at this moment becomes the default, so it must be initialised before
  // its flag is made. The call goes through e.getter because the parameter has been moved from.
  e.default_value = e.getter();
  return e;
}

// The text a TOML value stands for, or nothing for arrays, dates and times.
std::optional<std::string> NodeText(const toml::node& node) {
  if (auto v = node.as_boolean()) return FormatBool(v->get());
  if (auto v = node.as_string()) return v->get();
  if (auto v = node.as_integer()) return std::to_string(v->get());
  if (auto v = node.as_floating_point()) {
    char buf[64];
    // Writes the shortest text that reads back as the same number. 1.0 becomes "1", which an Int32
    // flag accepts, while 1.5 stays "1.5" and is refused there.
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v->get());
    if (ec != std::errc()) return std::nullopt;
    return std::string(buf, end);
  }
  return std::nullopt;
}

}  // namespace

// Only these three lower-case spellings give true; every other text, the empty one included, gives
// false and no error.
bool ParseBool(std::string_view text) { return text == "1" || text == "yes" || text == "true"; }

std::optional<double> ParseDouble(std::string_view text) {
  double value;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12abc" fails, as do a leading blank or plus sign. The
  // finite test comes last because value is unset when parsing failed; it turns away "inf" and
  // "nan", which from_chars accepts.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  std::int32_t value;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number outside 32 bits, such as 2147483648, gives an error code and is refused rather than
  // wrapped.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string FormatBool(bool value) { return value ? "true" : "false"; }
// Always six decimals: 0.5 reads "0.500000". DefaultValue shortens this again for the defaults
// file.
std::string FormatDouble(double value) { return fmt::format("{:f}", value); }

// The lambdas keep a reference to the storage, so it must outlive the entry; this holds for each
// of the MakeFlag overloads.
FlagEntry MakeFlag(std::string name, bool& storage, std::string category, std::string description) {
  return Make(std::move(name), FlagType::Boolean, std::move(category), std::move(description),
              [&storage](std::string_view t) { storage = ParseBool(t); return true; },
              [&storage] { return FormatBool(storage); });
}

FlagEntry MakeFlag(std::string name, std::int32_t& storage, std::string category, std::string description) {
  return Make(std::move(name), FlagType::Int32, std::move(category), std::move(description),
              [&storage](std::string_view t) {
                auto v = ParseInt32(t);
                // Stored only after a successful parse, so a refused text leaves the old value in
                // place.
                if (v) storage = *v;
                return v.has_value();
              },
              [&storage] { return std::to_string(storage); });
}

FlagEntry MakeFlag(std::string name, double& storage, std::string category, std::string description) {
  return Make(std::move(name), FlagType::Double, std::move(category), std::move(description),
              [&storage](std::string_view t) {
                auto v = ParseDouble(t);
                if (v) storage = *v;
                return v.has_value();
              },
              [&storage] { return FormatDouble(storage); });
}

FlagEntry MakeFlag(std::string name, std::string& storage, std::string category, std::string description) {
  return Make(std::move(name), FlagType::String, std::move(category), std::move(description),
              [&storage](std::string_view t) { storage = t; return true; },
              [&storage] { return storage; });
}

bool RegisterFlag(FlagEntry entry) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (Find(r, entry.name)) {
    Log(spdlog::level::warn, "Flag {} is registered twice; the first registration stays", entry.name);
    return false;
  }
  // Serves entries built by hand; those from MakeFlag already carry the text their getter gave.
  if (entry.default_value.empty() && entry.getter) entry.default_value = entry.getter();
  auto owned = std::make_unique<FlagEntry>(std::move(entry));
  // The list borrows the entry that the map owns. Moving the unique_ptr into the map does not move
  // the entry, so this pointer stays valid.
  r.order.push_back(owned.get());
  std::string name = owned->name;
  r.flags.emplace(std::move(name), std::move(owned));
  return true;
}

void UnregisterFlag(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.flags.find(name);
  if (it == r.flags.end()) return;
  // The borrowed pointer goes first, since erasing the map element frees the entry. Change
  // callbacks are kept, and a flag registered later under the same name reaches them again.
  std::erase(r.order, it->second.get());
  if (auto p = r.pending_restart.find(name); p != r.pending_restart.end()) r.pending_restart.erase(p);
  r.flags.erase(it);
}

FlagRegistrar::FlagRegistrar(FlagEntry entry) {
  std::string name = entry.name;
  // The name is kept only on success. A registrar refused as a duplicate stays empty, so its
  // destructor does not remove the flag that was there first.
  if (RegisterFlag(std::move(entry))) name_ = std::move(name);
}

FlagRegistrar::~FlagRegistrar() {
  if (!name_.empty()) UnregisterFlag(name_);
}

FlagRegistrar::FlagRegistrar(FlagRegistrar&& other) noexcept : name_(std::move(other.name_)) {
  // A moved-from string may still hold its text, and then both destructors would unregister the
  // flag.
  other.name_.clear();
}

namespace {
// Changes the entry under the lock, or nothing when the name is not found, as with a registrar
// whose registration was refused. The current value and the default are not checked against the
// new constraints.
template <typename Change>
void Modify(const std::string& name, Change change) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (FlagEntry* e = Find(r, name)) change(*e);
}
}  // namespace

FlagRegistrar& FlagRegistrar::allowed(std::vector<std::string> values) & {
  Modify(name_, [&](FlagEntry& e) { e.constraints.allowed = std::move(values); });
  return *this;
}

FlagRegistrar& FlagRegistrar::range(double min, double max) & {
  // Takes effect for Int32 and Double flags only, because Refusal parses a number for no other
  // type.
  Modify(name_, [&](FlagEntry& e) {
    e.constraints.min = min;
    e.constraints.max = max;
  });
  return *this;
}

FlagRegistrar& FlagRegistrar::validate(std::string expects, std::function<bool(std::string_view)> check) & {
  Modify(name_, [&](FlagEntry& e) {
    e.constraints.expects = std::move(expects);
    e.constraints.validator = std::move(check);
  });
  return *this;
}

FlagRegistrar& FlagRegistrar::lifecycle(Lifecycle lifecycle) & {
  Modify(name_, [&](FlagEntry& e) { e.lifecycle = lifecycle; });
  return *this;
}

// Returns the arguments that are not flags, in order and without the program name. A bare "--" is
// dropped and sends everything after it to the result, even texts starting with "--". Bad or
// unknown flags are logged and left out of it.
std::vector<std::string> Init(int argc, char** argv) {
  std::vector<std::string> rest;
  bool only_arguments = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (only_arguments || !arg.starts_with("--") || arg.size() == 2) {
      if (!only_arguments && arg == "--") {
        only_arguments = true;
      } else {
        rest.emplace_back(arg);
      }
      continue;
    }
    std::string_view body = arg.substr(2);
    // Splits at the first equals sign, so "--name=a=b" sets name to "a=b".
    auto eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : body.substr(eq + 1);
    const FlagEntry* e = GetFlagInfo(name);
    if (!e) {
      Log(spdlog::level::warn, "Ignoring {}: there is no flag {}", arg, name);
      continue;
    }
    // A flag without "=" is a switch turned on. "--name=" is a different case: it passes an empty
    // value on to SetFlag.
    if (eq == std::string_view::npos) {
      if (e->type != FlagType::Boolean) {
        Log(spdlog::level::err, "Ignoring {}: flag {} needs a value (--{}=...)", arg, name, name);
        continue;
      }
      value = "true";
    }
    if (auto r = SetFlag(name, value, FlagSource::kCommandLine); !r) {
      Log(spdlog::level::err, "Ignoring {}: {}", arg, r.error());
    }
  }
  return rest;
}

// Looks up one variable per registered flag, so flags registered later are missed; a flag vsync
// would read REX_VSYNC. It overrides whatever the flag holds, a command-line value included, so
// the order of start-up calls matters.
void ApplyEnvironment() {
  std::vector<std::string> names;
  for (const FlagEntry* e : ListFlags()) names.push_back(e->name);
  for (const auto& name : names) {
    std::string variable = "REX_" + name;
    std::transform(variable.begin(), variable.end(), variable.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    const char* value = std::getenv(variable.c_str());
    if (!value) continue;
    if (auto r = SetFlag(name, value, FlagSource::kEnvironment); !r) {
      Log(spdlog::level::err, "Ignoring {}: {}", variable, r.error());
    }
  }
}

namespace {

std::string_view TypeName(FlagType type) {
  switch (type) {
    case FlagType::Boolean: return "true or false";
    case FlagType::Int32: return "a whole number";
    case FlagType::Double: return "a number";
    case FlagType::String: return "text";
  }
  return "a value";
}

// What a file's value is when the flag cannot take that kind of value: text
// takes text or a number (the menus write a choice that is a number bare, as
// in anisotropic_override = 5), a switch only true or false. Numbers written
// as text still count, as older files wrote them.
std::optional<std::string> WrongType(const FlagEntry& e, const toml::node& node) {
  auto shown = [&](std::string_view kind) {
    auto text = NodeText(node);
    return fmt::format("{} {}", kind, text ? *text : std::string());
  };
  // NodeText would turn the switch into the text "true", which a String flag would accept, so it
  // has to be caught here.
  if (e.type == FlagType::String && node.is_boolean()) return shown("the switch");
  if (e.type == FlagType::Boolean) {
    if (node.is_number()) return shown("the number");
    if (auto s = node.as_string()) {
      const std::string& v = s->get();
      if (v != "true" && v != "false" && v != "1" && v != "0" && v != "yes" && v != "no")
        return "the text " + Quoted(v);
    }
  }
  if ((e.type == FlagType::Int32 || e.type == FlagType::Double) && node.is_boolean()) return shown("the switch");
  return std::nullopt;
}

bool ConfigError(const toml::parse_error& e, const std::string& origin) {
  Log(spdlog::level::warn, "Config {} line {}, column {}: {}; no option was applied", origin,
      e.source().begin.line, e.source().begin.column, e.description());
  return false;
}

void ApplyConfig(const toml::table& table, const std::string& origin) {
  // In file order, so that a later line wins as a reader of the file expects.
  std::vector<std::pair<std::string, const toml::node*>> keys;
  // A toml++ table iterates by key, not by position, hence the sort on source lines. The node
  // pointers refer into the table, which must live until the loop below ends.
  for (const auto& [key, node] : table) keys.emplace_back(std::string(key.str()), &node);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.second->source().begin.line < b.second->source().begin.line;
  });
  for (const auto& [key, node] : keys) {
    // Only top-level keys name flags; a section and all it holds is passed over without a message.
    if (node->is_table()) continue;
    auto line = node->source().begin.line;
    const FlagEntry* entry = GetFlagInfo(key);
    if (!entry) {
      Log(spdlog::level::warn, "Config {} line {}: there is no option {}; it is not used", origin, line, key);
      continue;
    }
    // What the command line asked for is what the caller meant for this run.
    if (entry->source == FlagSource::kCommandLine) {
      Log(spdlog::level::debug, "Config {} line {}: flag {} was given on the command line; the file's value is not used",
          origin, line, key);
      continue;
    }
    const std::string kept = Quoted(GetFlagByName(key));
    auto text = NodeText(*node);
    // WrongType knows nothing of arrays, dates and times. They show up as a missing text, and the
    // fallback wording below is for them.
    if (auto wrong = WrongType(*entry, *node); !text || wrong) {
      Log(spdlog::level::warn, "Config {} line {}: flag {} takes {}, not {}; it keeps its value {}", origin, line, key,
          TypeName(entry->type), wrong.value_or("an array, a date or a time"), kept);
      continue;
    }
    if (auto r = SetFlag(key, *text, FlagSource::kConfigFile); !r) {
      Log(spdlog::level::warn, "Config {} line {}: {}; it keeps its value {}", origin, line, r.error(), kept);
    }
  }
}

}  // namespace

// No file at all counts as success. False means that nothing was applied; a single refused option
// is only logged and does not change the result.
bool LoadConfig(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Looks at the link itself without following it. A link to nowhere therefore exists here and
  // gets its own message below, instead of passing for an absent file.
  const auto entry = fs::symlink_status(path, ec);
  if (!fs::exists(entry)) return true;
  const std::string origin = path.string();
  const auto status = fs::status(path, ec);
  // Named as the player named it: the link, not where it leads.
  if (fs::is_symlink(entry) && !fs::exists(status)) {
    Log(spdlog::level::warn, "Config {} is a link to {}, which does not exist; no option was applied", origin,
        fs::read_symlink(path, ec).string());
    return false;
  }
  if (fs::is_directory(status)) {
    Log(spdlog::level::warn, "Config {} is a folder, not a file; no option was applied", origin);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    Log(spdlog::level::warn, "Config {} cannot be read: {}; no option was applied", origin, std::strerror(errno));
    return false;
  }
  return LoadConfigText(text, origin);
}

bool LoadConfigText(std::string_view text, const std::string& origin) {
  toml::table table;
  try {
    // The whole text is parsed before any flag is touched, so a syntax error on the last line
    // leaves every setting as it was.
    table = toml::parse(text, origin);
  } catch (const toml::parse_error& e) {
    return ConfigError(e, origin);
  }
  ApplyConfig(table, origin);
  return true;
}

// Affects later checks only; values already stored are not looked at again. An empty function
// turns the check off.
void SetKeyNameCheck(std::function<bool(std::string_view)> is_key_name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.is_key_name = std::move(is_key_name);
}

// The flag need not exist yet, as callbacks are stored by name. Registration does not call the
// callback with the current value.
void RegisterChangeCallback(std::string_view name, std::function<void(const std::string&)> callback) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.callbacks.find(name);
  if (it == r.callbacks.end()) it = r.callbacks.emplace(std::string(name), std::vector<Callback>{}).first;
  it->second.push_back(std::move(callback));
}

// The pointer is used after the lock is released, so it must not be kept across the flag's
// UnregisterFlag. The same goes for the pointers from ListFlags.
const FlagEntry* GetFlagInfo(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return Find(r, name);
}

std::vector<const FlagEntry*> ListFlags() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.order;
}

// An unknown flag and a flag holding an empty text both give an empty string; GetFlagInfo tells
// them apart.
std::string GetFlagByName(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const FlagEntry* e = Find(r, name);
  return e && e->getter ? e->getter() : std::string();
}

bool SetFlagByName(std::string_view name, std::string_view text) {
  auto r = SetFlag(name, text, FlagSource::kRuntime);
  if (!r) Log(spdlog::level::debug, "Cannot set {}: {}", name, r.error());
  return r.has_value();
}

std::expected<void, std::string> SetFlag(std::string_view name, std::string_view text, FlagSource source) {
  return Apply(name, text, source, true);
}

void ResetToDefault(std::string_view name) {
  std::string text;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    const FlagEntry* e = Find(r, name);
    if (!e) return;
    // Copied so that the lock can be released before Apply, which takes it itself.
    text = e->default_value;
  }
  // The default is the owner's own value: constraints do not apply to it.
  if (auto r = Apply(name, text, FlagSource::kDefault, false); !r) {
    Log(spdlog::level::warn, "Cannot reset {}: {}", name, r.error());
  }
}

std::vector<std::string> PendingRestartFlags() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return {r.pending_restart.begin(), r.pending_restart.end()};
}

void ClearPendingRestartFlags() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.pending_restart.clear();
}

namespace {

// The text with each byte that starts no well-formed UTF-8 sequence (an
// overlong form, a surrogate or a value past U+10FFFF included) as U+FFFD.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char c = bytes[i];
    // The lead byte gives the sequence length; 0 marks a byte that cannot lead, namely 0x80 to
    // 0xBF and 0xF8 upwards.
    const std::size_t length = c < 0x80 ? 1 : c >= 0xF8 ? 0 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    char32_t code = length == 4 ? c & 0x07 : length == 3 ? c & 0x0F : length == 2 ? c & 0x1F : c;
    bool valid = length != 0 && i + length <= size;
    for (std::size_t k = 1; valid && k < length; ++k) {
      valid = (bytes[i + k] & 0xC0) == 0x80;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    if (valid && length > 1) {
      // The least code point for each length, which exposes overlong forms. C0 AF decodes to 0x2F,
      // below 0x80, so it is rejected and each of its two bytes becomes U+FFFD.
      constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = code >= kLeast[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a good character right after a broken lead byte is still
      // kept.
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string TomlString(std::string_view text) {
  std::string out = "\"";
  for (char ch : ValidUtf8(text)) {
    // With a signed char, bytes from 0x80 up would be negative and fall under the
    // control-character test below; as unsigned they pass through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{:04X}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

namespace {

// The default as a TOML value of the flag's type; text that does not read as
// that type stays a string, so the file always parses.
std::string DefaultValue(const FlagEntry& e) {
  const std::string& text = e.default_value;
  switch (e.type) {
    case FlagType::Boolean:
      return FormatBool(ParseBool(text));
    case FlagType::Int32:
      if (auto v = ParseInt32(text)) return std::to_string(*v);
      break;
    case FlagType::Double:
      if (auto v = ParseDouble(text)) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), *v);
        std::string number(buf, end);
        // A default of 2 arrives as "2.000000" and prints as "2", which TOML would read as an
        // integer; this makes it "2.0". A text such as "1e+30" already is a float.
        if (number.find_first_of(".e") == std::string::npos) number += ".0";
        return number;
      }
      break;
    case FlagType::String:
      break;
  }
  return TomlString(text);
}

}  // namespace

// Changes what ResetToDefault and the defaults file use, not the current value. The new default
// must pass the flag's constraints, though a later reset skips them.
bool SetRegisteredDefault(std::string_view name, std::string_view text) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  FlagEntry* e = Find(r, name);
  if (!e || Refusal(*e, text)) return false;
  e->default_value = std::string(text);
  return true;
}

std::string DefaultsFileText() {
  std::vector<const FlagEntry*> flags = ListFlags();
  std::sort(flags.begin(), flags.end(), [](const FlagEntry* a, const FlagEntry* b) {
    return std::tie(a->category, a->name) < std::tie(b->category, b->name);
  });
  std::string out =
      "# Tolva: every runtime setting (cvar) of the game program, with its default.\n"
      "# Written with the game program; the game only reads it. Change a setting in\n"
      "# tolva.toml beside it.\n";
  const std::string* category = nullptr;
  for (const FlagEntry* e : flags) {
    // Works because the list is sorted by category first, so each heading appears once. Flags
    // without a category sort to the front, under "Other".
    if (!category || *category != e->category) {
      category = &e->category;
      out += fmt::format("\n# --- {} ---\n", category->empty() ? "Other" : *category);
    }
    // A comment holds no line break or other control character.
    std::string description = ValidUtf8(e->description);
    std::replace_if(description.begin(), description.end(),
                    [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }, ' ');
    if (!description.empty()) out += "# " + description + "\n";
    // TOML allows a key without quotes only if it consists of letters, digits, underscores and
    // dashes; a name with a dot, say, is written quoted, or it would read as a nested table.
    const bool bare = !e->name.empty() && std::all_of(e->name.begin(), e->name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    out += (bare ? e->name : TomlString(e->name)) + " = " + DefaultValue(*e) + "\n";
  }
  return out;
}

}  // namespace rex::cvar
