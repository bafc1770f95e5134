/*
 * Turns the sign-in, code, verification and status commands into calls on the Vastrel client and
 * their results into JSON records. The first three begin with the player's identity and return its
 * error before they reach the client; status needs no identity. Errors leave through `failed`, so
 * callers get a VastrelError as JSON.
 */
#include "vastrel/sign_in_operations.h"

namespace tolva::vastrel::commands {
namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

}  // namespace

Answer vastrel_sign_in(Vastrel& v, const Player& p, const std::string& gamertag) {
  auto identity = p.identity();
  if (!identity) return failed(identity.error());
  auto session = v.sign_in(*identity, trimmed(gamertag));
  if (!session) return failed(session.error());
  return ordered_json(*session);
}

Answer vastrel_request_code(Vastrel& v, const Player& p, const std::string& purpose, const std::string& email,
                            const Opt& gamertag, const std::string& language) {
  auto identity = p.identity();
  if (!identity) return failed(identity.error());
  json body{{"purpose", purpose}, {"email", email}, {"language", language},
            {"machine_id", machine_hash(*identity, p.root)}};
  // A missing gamertag leaves the key out instead of sending null.
  if (gamertag) body["gamertag"] = trimmed(*gamertag);
  auto answer = v.post("/v1/account/code", body, std::nullopt);
  if (!answer) return failed(answer.error());
  return ordered_json(code_sent(*answer));
}

Answer vastrel_verify(Vastrel& v, const Player& p, const std::string& title_id, const std::string& purpose,
                      const std::string& email, const Opt& code, const Opt& gamertag, const Opt& language) {
  auto identity = p.identity();
  if (!identity) return failed(identity.error());
  // The proof is itself the JSON object that the remaining fields are added to, so a failure here
  // ends the operation before anything is posted.
  auto body = v.proof(*identity);
  if (!body) return failed(body.error());
  (*body)["purpose"] = purpose;
  (*body)["email"] = email;
  if (code) (*body)["code"] = trimmed(*code);
  if (gamertag) (*body)["gamertag"] = trimmed(*gamertag);
  (*body)["language"] = language.value_or("en");
  (*body)["title_id"] = title_id;
  (*body)["platform"] = "Linux";
  (*body)["machine_id"] = machine_hash(*identity, p.root);
  auto answer = v.post("/v1/account/verify", *body, std::nullopt);
  if (!answer) return failed(answer.error());
  // The answer goes through `keep_session`, and the record returned is the one it gives back, not
  // the raw answer.
  return ordered_json(v.keep_session(*answer));
}

Answer vastrel_status(Vastrel& v, const Opt& title_id) {
  // A default-constructed json is null; starting from an object makes the body {} when there is no
  // title id.
  json body = json::object();
  if (title_id) body["title_id"] = *title_id;
  auto answer = v.post("/v1/status", body, std::nullopt);
  if (!answer) return failed(answer.error());
  // A 200 that is no status (a proxy's page, bytes) is not the service answering.
  if (!answer->is_object())
    return failed(VastrelError::local("server", "The service's status answer is not a status"));
  return ordered_json(status_from(*answer));
}

}  // namespace tolva::vastrel::commands
