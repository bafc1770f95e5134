/*
 * Runs the Vastrel client against a FakeService that hands out the answers queued for a path in
 * order and records the requests it receives. The tests follow one request from the body and
 * headers sent, through the answer's status, size and JSON, to the value or error record the
 * caller gets. They then check the session token the client keeps between calls, the base address
 * it takes from its environment, and the two-step sign-in that earns a token. A test queues its
 * answers before it posts, and reads the recorded requests afterwards.
 */
#include <gtest/gtest.h>

#include "vastrel/tests/helpers.h"

namespace tolva::vastrel {
namespace {

using namespace testing;

TEST(VastrelPost, ReadsTheServicesAnswerAndItsErrors) {
  struct Case {
    // Printed when a check fails, since all the cases run through the same lines below.
    const char* name;
    int status;
    std::string body;
    bool ok;
    ordered_json want;  // the value, or the error record
  };
  // Status 200 alone makes a success, whatever the body: text that does not parse reads as null.
  // Any other status becomes an error record, whose word falls back to "server" and whose counts
  // fall back to null. A retry_in of -5 is dropped for being negative and an attempts_left of 2.5
  // for not being whole, while an attempts_left of 0 is kept.
  const Case cases[] = {
      {"a 200 object", 200, R"({"b":1,"a":2})", true, ordered_json::parse(R"({"b":1,"a":2})")},
      {"a 200 without a body", 200, "", true, nullptr},
      {"a 200 that is not JSON", 200, "<html>", true, nullptr},
      {"a 503 with retry", 503, R"({"error":"maintenance","message":"later","retry_in":120})", false,
       ordered_json::parse(
           R"({"status":503,"error":"maintenance","message":"later","retryIn":120,"attemptsLeft":null})")},
      {"a 500 in plain text", 500, "Internal error", false,
       ordered_json::parse(R"({"status":500,"error":"server","message":"","retryIn":null,"attemptsLeft":null})")},
      {"an error word that is a number", 400, R"({"error":7,"message":"m"})", false,
       ordered_json::parse(R"({"status":400,"error":"","message":"m","retryIn":null,"attemptsLeft":null})")},
      {"a 201 is a failure", 201, R"({"ok":true})", false,
       ordered_json::parse(R"({"status":201,"error":"server","message":"","retryIn":null,"attemptsLeft":null})")},
      {"counts that are not whole or not positive", 429, R"({"retry_in":-5,"attempts_left":2.5})", false,
       ordered_json::parse(R"({"status":429,"error":"server","message":"","retryIn":null,"attemptsLeft":null})")},
      {"counts passed on", 429, R"({"error":"slow_down","retry_in":30,"attempts_left":0})", false,
       ordered_json::parse(R"({"status":429,"error":"slow_down","message":"","retryIn":30,"attemptsLeft":0})")},
      {"an answer that is an array", 404, R"([1])", false,
       ordered_json::parse(R"({"status":404,"error":"server","message":"","retryIn":null,"attemptsLeft":null})")},
  };
  FakeService service;
  auto v = client_for(service);
  for (const auto& c : cases) {
    // Each turn queues one answer and uses it up with one post, so the cases can share a path, a
    // service and a client.
    service.answer("/v1/x", c.status, c.body);
    auto got = v.post("/v1/x", json::object(), std::nullopt);
    // Must be fatal: the next lines read the value or the error according to c.ok, and the one
    // that is not held must not be read.
    ASSERT_EQ(got.has_value(), c.ok) << c.name;
    // ordered_json keeps its members in a list, so this also compares their order: {"b":1,"a":2}
    // does not equal {"a":2,"b":1}.
    if (c.ok) EXPECT_EQ(*got, c.want) << c.name;
    else EXPECT_EQ(ordered_json(got.error()), c.want) << c.name;
  }
}

TEST(VastrelPost, SendsCompactSortedJsonWithOnlyTheHeadersItNeeds) {
  FakeService service;
  auto v = client_for(service);
  // The members are given out of order at both levels. A plain json object sorts its keys, so
  // "alpha" goes out before "zeta" and, inside it, "b" before "y".
  ASSERT_TRUE(v.post("/v1/status", json{{"zeta", 1}, {"alpha", {{"y", 2}, {"b", true}}}}, std::nullopt));
  ASSERT_TRUE(v.post("/v1/status", json::object(), std::string("s3cret")));
  auto got = service.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].body, R"({"alpha":{"b":true,"y":2},"zeta":1})");
  EXPECT_EQ(got[0].header("Content-Type"), "application/json");
  // The first post passed no token, so the header has to be absent altogether and not merely
  // empty.
  EXPECT_FALSE(got[0].has_header("Authorization"));
  EXPECT_EQ(got[1].body, "{}");
  EXPECT_EQ(got[1].header("Authorization"), "Bearer s3cret");
  for (const auto& r : got) {
    EXPECT_FALSE(r.has_header("User-Agent"));
    EXPECT_FALSE(r.has_header("Accept"));
  }
}

TEST(VastrelPost, RefusesAnAnswerPastSixteenMebibytesWithoutHoldingIt) {
  FakeService service;
  auto v = client_for(service);
  // 16u << 20 is 16,777,216 bytes. The first answer is one byte longer and the second is exactly
  // that long, which makes the limit inclusive. They are served in this order, so the first post
  // below meets the larger one.
  service.answer("/v1/account", 200, std::string((16u << 20) + 1, ' '));
  service.answer("/v1/account", 200, std::string(16u << 20, ' '));
  auto big = v.post("/v1/account", json::object(), std::nullopt);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), VastrelError::local("server", "The service's answer is larger than 16 MiB"));
  auto edge = v.post("/v1/account", json::object(), std::nullopt);
  ASSERT_TRUE(edge);
  // A body of spaces holds no JSON value, so it reads as null like an empty one. The size was
  // accepted, and that is what counts here.
  EXPECT_TRUE(edge->is_null());
}

TEST(VastrelPost, RequestsShareTheirConnection) {
  FakeService service(/*reuse=*/true);
  auto v = client_for(service);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(v.post("/v1/status", json::object(), std::nullopt));
  auto got = service.received();
  ASSERT_EQ(got.size(), 3u);
  // Three blank ports would compare equal too, so the first one must be known to hold something
  // before the comparisons mean anything.
  EXPECT_FALSE(got[0].header("REMOTE_PORT").empty());
  // The port is the client's end of the connection. A new connection would normally come from
  // another port, so the same number three times shows one connection kept open.
  EXPECT_EQ(got[1].header("REMOTE_PORT"), got[0].header("REMOTE_PORT"));
  EXPECT_EQ(got[2].header("REMOTE_PORT"), got[0].header("REMOTE_PORT"));
}

TEST(VastrelPost, FailsAsANetworkErrorWithoutAClientOrAService) {
  FakeService service;
  // The address is a working one, so the failure can come from nothing but the client being
  // switched off.
  Vastrel none(env_of({{"VASTREL_API_URL", service.base()}}), {.clients = false});
  auto a = none.post("/v1/status", json::object(), std::nullopt);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), VastrelError::local("network", "No HTTPS client"));
  EXPECT_TRUE(service.received().empty());

  // A loopback port where nothing listens.
  std::string closed;
  {
    // Lives for this block only: it takes a port, its address is copied out, and its end closes
    // the port before the next client tries it.
    FakeService gone;
    closed = gone.base();
  }
  Vastrel lost(env_of({{"VASTREL_API_URL", closed}}));
  auto b = lost.post("/v1/status", json::object(), std::nullopt);
  ASSERT_FALSE(b);
  // Status 0 marks an error made on this side, with no HTTP answer behind it.
  EXPECT_EQ(b.error().status, 0);
  EXPECT_EQ(b.error().error, "network");
  EXPECT_FALSE(b.error().message.empty());
}

TEST(VastrelSession, KeepsTheTokenOfAnAnswerAndReadsTheSessionWithDefaults) {
  Vastrel v(env_of({}));
  EXPECT_EQ(v.token(), std::nullopt);
  // The missing email_verified reads as true, while the empty verify_by is a string and stays one
  // instead of turning into null.
  auto s = v.keep_session(ordered_json::parse(R"({"token":"t1","gamertag":"Ash","tag":77,"verify_by":""})"));
  EXPECT_EQ(v.token(), "t1");
  EXPECT_EQ(ordered_json(s),
            ordered_json::parse(R"({"gamertag":"Ash","tag":77,"emailVerified":true,"verifyBy":""})"));
  // No token: the previous one stays; mistyped members count as missing.
  auto t = v.keep_session(ordered_json::parse(R"({"token":5,"gamertag":1,"tag":-3,"email_verified":"no"})"));
  EXPECT_EQ(v.token(), "t1");
  // The number 5 is no token, 1 is no gamertag, -3 is no tag and "no" is no boolean, so each
  // member takes its default and the whole equals a fresh Session.
  EXPECT_EQ(t, Session{});
  // An empty string is still a string, so it replaces "t1". Holding an empty token differs from
  // holding none, which takes forget_token.
  v.keep_session(ordered_json::parse(R"({"token":""})"));
  EXPECT_EQ(v.token(), "");
  v.keep_session(nullptr);
  EXPECT_EQ(v.token(), "");
  v.forget_token();
  EXPECT_EQ(v.token(), std::nullopt);
}

// An https address is taken for a remote host, plain http for a loopback one. The refused
// addresses do not raise an error: the client falls back to kPublishedBase.
TEST(VastrelAddress, TakesTheEnvironmentsAddressOnlyWhenItKeepsTheSessionPrivate) {
  EXPECT_EQ(Vastrel(env_of({})).base(), kPublishedBase);
  EXPECT_EQ(Vastrel(env_of({{"VASTREL_API_URL", "https://eu.example"}})).base(), "https://eu.example");
  EXPECT_EQ(Vastrel(env_of({{"VASTREL_API_URL", "http://127.0.0.1:9"}})).base(), "http://127.0.0.1:9");
  EXPECT_EQ(Vastrel(env_of({{"VASTREL_API_URL", "http://eu.example"}})).base(), kPublishedBase);
  EXPECT_EQ(Vastrel(env_of({{"VASTREL_API_URL", "ftp://127.0.0.1"}})).base(), kPublishedBase);
  // Whatever stands before the @ is user information, so the host here is eu.example although the
  // text starts like a loopback address. The next case does the same with an empty part after the
  // colon.
  EXPECT_EQ(Vastrel(env_of({{"VASTREL_API_URL", "http://localhost:1@eu.example"}})).base(), kPublishedBase);
  EXPECT_EQ(Vastrel(env_of({{"VASTREL_API_URL", "http://localhost:@eu.example"}})).base(), kPublishedBase);
  EXPECT_EQ(Vastrel(env_of({})).client(), "tolva-launcher/0.6.14");
}

TEST(VastrelSignIn, SignsTheServicesChallengeAndKeepsTheNewToken) {
  FakeService service;
  TestPlayer p;
  auto v = client_for(service);
  auto s = v.sign_in(p.identity(), " Ash ");
  ASSERT_TRUE(s) << ordered_json(s.error());
  EXPECT_EQ(s->gamertag, " Ash ");  // sent as given: the commands trim
  EXPECT_EQ(v.token(), service.last_token());
  EXPECT_EQ(service.paths(), (std::vector<std::string>{"/v1/auth/challenge", "/v1/auth/session"}));
  auto challenge = service.last("/v1/auth/challenge").json();
  EXPECT_EQ(challenge, json({{"public_key", *p.identity().public_key()}}));
  auto session = service.last("/v1/auth/session").json();
  EXPECT_EQ(session["client"], "tolva-launcher/0.6.14");
  // Base64 writes every started group of three bytes as four characters: 32 key bytes need 11
  // groups, or 44 characters, and 64 signature bytes need 22 groups, or 88.
  EXPECT_EQ(session["public_key"].get<std::string>().size(), 44u);
  EXPECT_EQ(session["signature"].get<std::string>().size(), 88u);
  // Fails when a member is added to or dropped from the request, which the checks by name would
  // not notice.
  EXPECT_EQ(session.size(), 5u);
  for (const auto& r : service.received()) EXPECT_FALSE(r.has_header("Authorization"));
}

TEST(VastrelSignIn, RefusesAChallengeThatIsNotThirtyTwoBytes) {
  // One byte too few, one too many, text that is not base64, a number in place of text, and no
  // challenge at all: all five must end in the same error.
  const std::string cases[] = {
      R"({"challenge":")" + common::base64_encode(std::vector<std::uint8_t>(31, 1)) + "\"}",
      R"({"challenge":")" + common::base64_encode(std::vector<std::uint8_t>(33, 1)) + "\"}",
      R"({"challenge":"not base64!"})",
      R"({"challenge":32})",
      R"({})",
  };
  FakeService service;
  TestPlayer p;
  auto v = client_for(service);
  // Plants a token so that the last check can show that a failed sign-in leaves the earlier
  // session in place.
  v.keep_session(ordered_json{{"token", "old"}});
  for (const auto& body : cases) {
    service.answer("/v1/auth/challenge", 200, body);
    auto s = v.sign_in(p.identity(), "Ash");
    ASSERT_FALSE(s) << body;
    EXPECT_EQ(s.error(), VastrelError::local("server", "The challenge is not 32 bytes")) << body;
  }
  // No session request may follow a bad challenge, so nothing but challenge requests is on record
  // after the five attempts.
  for (const auto& path : service.paths()) EXPECT_EQ(path, "/v1/auth/challenge");
  EXPECT_EQ(v.token(), "old");
}

}  // namespace
}  // namespace tolva::vastrel
