/*
 * Turns the player's local identity and name into signed-in requests to the service, and reads the
 * loosely typed answers into records. Player carries the two lookups as functions, and
 * vastrel_account_request runs both on each request before it looks at the token. The answer
 * readers are built on a few small helpers that fall back to a default instead of failing. The
 * to_json functions then write the records out with camel-case keys, where the service's own keys
 * use underscores.
 */
#include "vastrel/account.h"

#include <algorithm>
#include <array>
#include <memory>

#include <glib.h>
#include <openssl/evp.h>

#include "common/base64.h"
#include "common/files.h"
#include "common/hex.h"
#include "settings/text.h"

namespace tolva::vastrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// 18 letters and a zero byte.
constexpr std::string_view kMachineLabel{"vastrel-machine-v1\0", 19};

ordered_json or_null(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// The pointer leads into the given value and is good only as long as that value lives. Something
// that is not an object gives null, so the readers can be used on any element without a test of
// their own.
const ordered_json* member(const ordered_json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// Only a real boolean counts: 1 or "true" gives the fallback.
bool flag(const ordered_json& v, const char* key, bool otherwise) {
  auto m = member(v, key);
  return m && m->is_boolean() ? m->get<bool>() : otherwise;
}

// An empty text is treated like a missing one, so a motd of "" ends up as null for the page.
std::optional<std::string> filled_text(const ordered_json& v, const char* key) {
  auto m = member(v, key);
  if (!m || !m->is_string() || m->get_ref<const std::string&>().empty()) return std::nullopt;
  return m->get<std::string>();
}

std::uint64_t count(const ordered_json& v, const char* key, std::uint64_t otherwise) {
  auto m = member(v, key);
  return m ? count_of(*m).value_or(otherwise) : otherwise;
}

std::optional<std::string> read_machine_id(const fs::path& file) {
  auto text = common::read_file(file);
  if (!text) return std::nullopt;
  return *text;
}

std::string lower(std::string_view text) {
  // GLib's lower-casing expects valid UTF-8, so bad bytes are replaced before the call. The result
  // is allocated by GLib and must go back through g_free.
  auto valid = settings::lossy_utf8(text);
  std::unique_ptr<gchar, decltype(&g_free)> down(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())),
                                                 g_free);
  return down ? std::string(down.get()) : valid;
}

}  // namespace

std::string machine_hash(const Identity& identity, const fs::path& root) {
  auto text = read_machine_id(root / "etc/machine-id");
  // The second path is tried only when the first file cannot be read. A file holding nothing but
  // white space leads to the identity form below instead.
  if (!text) text = read_machine_id(root / "var/lib/dbus/machine-id");
  std::string source;
  if (text) source = std::string(settings::trim_space(*text));
  if (source.empty()) source = "identity:" + common::hex(identity.machine_id);
  // Trimming and lower-casing make "ABC\n" and "abc" give the same digest, so a difference in case
  // or line end does not turn one computer into two.
  source = lower(settings::trim_space(source));
  // The label's closing zero byte is part of the hashed message and separates it from the source.
  // Changing the label or this order changes the digest of each computer.
  std::string message(kMachineLabel);
  message += source;
  std::array<std::uint8_t, 32> digest{};
  unsigned len = 0;
  EVP_Digest(message.data(), message.size(), digest.data(), &len, EVP_sha256(), nullptr);
  return common::base64_encode(digest);
}

Outcome<Identity> vastrel_identity(const settings::Env& env) {
  auto paths = settings::settings_paths(env);
  if (!paths) return std::unexpected(VastrelError::local("identity", paths.error()));
  auto folder = paths->saves_folder();
  if (!folder) return std::unexpected(VastrelError::local("identity", folder.error()));
  auto id = load_or_create_identity(*folder);
  if (!id) return std::unexpected(VastrelError::local("identity", id.error()));
  return *id;
}

Outcome<std::string> vastrel_gamertag(const settings::Env& env) {
  auto paths = settings::settings_paths(env);
  if (!paths) return std::unexpected(VastrelError::local("settings", paths.error()));
  auto loaded = paths->load();
  if (!loaded) return std::unexpected(VastrelError::local("settings", loaded.error()));
  std::string name(settings::trim_space(loaded->user_name.value_or("")));
  return name.empty() ? std::string("User") : name;
}

Player Player::of(const settings::Env& env, std::filesystem::path root) {
  // Both functions hold their own copy of the environment, so the player may outlive the one
  // passed in. They read from disk when called, so a changed user name is used by the next
  // request.
  return {.identity = [env] { return vastrel_identity(env); },
          .gamertag = [env] { return vastrel_gamertag(env); },
          .root = std::move(root)};
}

Outcome<ordered_json> vastrel_account_request(Vastrel& vastrel, const Player& player, std::string_view path,
                                              const json& body) {
  auto identity = player.identity();
  if (!identity) return std::unexpected(identity.error());
  auto gamertag = player.gamertag();
  if (!gamertag) return std::unexpected(gamertag.error());
  if (auto token = vastrel.token()) {
    auto answer = vastrel.post(path, body, token);
    // Only a 401 goes on to a new sign-in. Success and other errors are returned as they are,
    // without a second post.
    if (answer || answer.error().status != 401) return answer;
  }
  if (auto session = vastrel.sign_in(*identity, *gamertag); !session) return std::unexpected(session.error());
  // The token is read again because the sign-in has replaced it. A second 401 goes back to the
  // caller, so a request is posted twice at most.
  return vastrel.post(path, body, vastrel.token());
}

void to_json(ordered_json& j, const GameStatus& g) {
  j = {{"online", g.online},
       {"maintenance", g.maintenance},
       {"maintenanceUntil", or_null(g.maintenance_until)},
       {"motd", or_null(g.motd)},
       {"minLauncher", or_null(g.min_launcher)}};
}

void to_json(ordered_json& j, const Warning& w) { j = {{"action", w.action}, {"scope", w.scope}, {"at", w.at}}; }

void to_json(ordered_json& j, const Status& s) {
  j = {{"emailCodes", s.email_codes},
       {"maintenance", s.maintenance},
       {"maintenanceUntil", or_null(s.maintenance_until)},
       {"motd", or_null(s.motd)},
       {"game", s.game ? ordered_json(*s.game) : ordered_json(nullptr)},
       {"warnings", s.warnings}};
}

void to_json(ordered_json& j, const CodeSent& c) {
  j = {{"expiresIn", c.expires_in}, {"resendIn", c.resend_in}, {"codeNeeded", c.code_needed}};
  // Unlike the optional fields of the status, this key is left out altogether when there is no
  // code.
  if (c.dev_code) j["devCode"] = *c.dev_code;
}

Status status_from(const ordered_json& answer) {
  Status s;
  s.email_codes = flag(answer, "email_codes", true);
  s.maintenance = flag(answer, "maintenance", false);
  s.maintenance_until = filled_text(answer, "maintenance_until");
  s.motd = filled_text(answer, "motd");
  // A missing game leaves the field empty, while an empty object gives a game that is online and
  // not in maintenance.
  if (auto game = member(answer, "game"); game && game->is_object()) {
    s.game = GameStatus{.online = flag(*game, "online", true),
                        .maintenance = flag(*game, "maintenance", false),
                        .maintenance_until = filled_text(*game, "maintenance_until"),
                        .motd = filled_text(*game, "motd"),
                        .min_launcher = filled_text(*game, "min_launcher")};
  }
  if (auto warnings = member(answer, "warnings"); warnings && warnings->is_array()) {
    for (const auto& w : *warnings) {
      auto action = filled_text(w, "action"), scope = filled_text(w, "scope"), at = filled_text(w, "at");
      // A warning needs all three texts; one with a missing, empty or mistyped part is skipped and
      // the others are kept.
      if (action && scope && at) s.warnings.push_back({*action, *scope, *at});
    }
  }
  return s;
}

CodeSent code_sent(const ordered_json& answer) {
  CodeSent c;
  c.expires_in = count(answer, "expires_in", 600);
  c.resend_in = count(answer, "resend_in", 60);
  c.code_needed = flag(answer, "code_needed", true);
  if (auto code = member(answer, "dev_code"); code && code->is_string()) {
    const auto& text = code->get_ref<const std::string&>();
    // "012345" is kept and "12345" or "12a456" is ignored. The code stays a text so that a leading
    // zero survives.
    if (text.size() == 6 && std::ranges::all_of(text, [](char ch) { return ch >= '0' && ch <= '9'; }))
      c.dev_code = text;
  }
  return c;
}

// Nothing is normalised before the comparison, so "/v1/friends/" with its closing slash does not
// match.
bool friends_path(std::string_view path) { return std::ranges::find(kFriendsPaths, path) != kFriendsPaths.end(); }

}  // namespace tolva::vastrel
