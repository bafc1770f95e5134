/*
 * Gives each account command a function that posts to the service and shapes the answer for its
 * caller. Most go through account(), which turns an error into a failed answer and otherwise hands
 * the reply to a small reader or lambda. The underlying request signs in on demand, so the
 * commands need no earlier sign-in. Removing this device or deleting the account also drops the
 * session token, once the service has accepted the request.
 */
#include "vastrel/account_operations.h"

#include "settings/files.h"

namespace tolva::vastrel::commands {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// An account request whose answer the command turns into its own value.
template <class F>
Answer account(Vastrel& v, const Player& p, std::string_view path, const json& body, F&& then) {
  // The reader runs only after a successful request, so side effects placed in it, such as
  // forgetting the token, do not happen on a failure.
  auto answer = vastrel_account_request(v, p, path, body);
  if (!answer) return failed(answer.error());
  return then(*answer);
}

// Passes through the CodeSent record, so missing values get their defaults and the keys get their
// camel-case names.
ordered_json as_code_sent(const ordered_json& answer) { return code_sent(answer); }
ordered_json as_is(const ordered_json& answer) { return answer; }
ordered_json nothing(const ordered_json&) { return nullptr; }

}  // namespace

Answer vastrel_verify_email_code(Vastrel& v, const Player& p, const std::string& language) {
  return account(v, p, "/v1/account/verify-email/code", {{"language", language}}, as_code_sent);
}

Answer vastrel_verify_email(Vastrel& v, const Player& p, const std::string& code) {
  return account(v, p, "/v1/account/verify-email", {{"code", trimmed(code)}},
                 [](const ordered_json&) { return ordered_json(true); });
}

Answer vastrel_account(Vastrel& v, const Player& p) { return account(v, p, "/v1/account", json::object(), as_is); }

Answer vastrel_remove_device(Vastrel& v, const Player& p, const std::string& public_key) {
  // The own key is worked out before anything is sent, so an identity that cannot be read stops
  // the command with the device still listed.
  auto identity = p.identity();
  if (!identity) return failed(identity.error());
  auto own = identity->public_key();
  if (!own) return failed(VastrelError::local("identity", own.error()));
  const bool this_one = public_key == *own;
  return account(v, p, "/v1/account/devices/remove", {{"public_key", public_key}}, [&](const ordered_json&) {
    // Removing another device leaves this session alone; only the removal of this device's own key
    // makes the token useless here.
    if (this_one) v.forget_token();
    return ordered_json(nullptr);
  });
}

Answer vastrel_email_code(Vastrel& v, const Player& p, const std::string& email, const std::string& language) {
  return account(v, p, "/v1/account/email/code", {{"email", email}, {"language", language}}, as_code_sent);
}

Answer vastrel_change_email(Vastrel& v, const Player& p, const std::string& email, const std::string& code) {
  return account(v, p, "/v1/account/email/verify", {{"code", trimmed(code)}, {"email", email}}, nothing);
}

Answer vastrel_export(Vastrel& v, const Player& p, const ChooseFile& choose) {
  // The data is fetched before the file is asked for, so a failed request never bothers the player
  // with a choice.
  auto answer = vastrel_account_request(v, p, "/v1/account/export", json::object());
  if (!answer) return failed(answer.error());
  auto chosen = choose();
  if (!chosen) return failed(VastrelError::local("export", chosen.error()));
  // No file chosen is not an error: the command answers false and writes nothing, and true means
  // the file was written.
  if (!*chosen) return false;
  std::string text;
  try {
    text = answer->dump(2);
  } catch (const nlohmann::json::exception& e) {
    return failed(VastrelError::local("export", e.what()));
  }
  // Through a temporary file, so a failed write leaves an earlier file whole.
  if (auto written = settings::write_atomically(**chosen, text); !written)
    return failed(VastrelError::local("export", written.error()));
  return true;
}

Answer vastrel_delete_code(Vastrel& v, const Player& p, const std::string& language) {
  return account(v, p, "/v1/account/delete/code", {{"language", language}}, as_code_sent);
}

Answer vastrel_delete(Vastrel& v, const Player& p, const Opt& code) {
  json body = json::object();
  // Without a code the key is left out of the body, not sent as null.
  if (code) body["code"] = trimmed(*code);
  return account(v, p, "/v1/account/delete", body, [&](const ordered_json&) {
    v.forget_token();
    return ordered_json(nullptr);
  });
}

Answer vastrel_web_link(Vastrel& v, const Player& p, const std::string& code, const std::string& language) {
  return account(v, p, "/v1/account/web-link", {{"code", code}, {"language", language}}, as_is);
}

Answer vastrel_web_link_answer(Vastrel& v, const Player& p, const std::string& code, bool allow) {
  return account(v, p, "/v1/account/web-link/answer", {{"allow", allow}, {"code", code}}, nothing);
}

Answer vastrel_friends(Vastrel& v, const Player& p, const std::string& path, const json& body) {
  // The path comes from the caller here, unlike the fixed ones above, so it must be on the friends
  // list before a request carrying the session token is made.
  if (!friends_path(path)) return failed(VastrelError::local("bad_request", "not a friends request: " + path));
  return account(v, p, path, body, as_is);
}

}  // namespace tolva::vastrel::commands
