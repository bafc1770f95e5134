/*
 * Tests the address rule with a table, then runs one transfer against a server on this machine.
 * The server runs in its own thread on a port the system picks, and counts the requests it gets. A
 * second, refused transfer aims at the same port, so the count shows whether anything was sent.
 */
#include "net/net.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "testing/deadline.h"

namespace tolva::net {
namespace {

TEST(SecureOrLoopback, TakesTheHostAsCurlReadsIt) {
  struct Case {
    const char* url;
    bool ok;
  };
  // The refused entries carry a loopback name where a search through the text would find it:
  // before "@", as the start of a longer host name, in the query or in the fragment.
  const Case cases[] = {
      {"https://api.vastrel.example", true},
      {"https://api.vastrel.example/v1", true},
      {"HTTPS://api.vastrel.example/", true},
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:8080/v1", true},
      {"http://[::1]:8080/", true},
      {"http://localhost/", true},
      {"http://LocalHost:9/x", true},
      {"http://user:pw@localhost:9/x", true},
      // The text before "@" is a user name and password, not the host.
      {"http://localhost:1@example.org", false},
      {"http://localhost:@remote.example", false},
      {"http://127.0.0.1@remote.example/", false},
      {"http://[::1]@remote.example/", false},
      {"http://localhost.example/x", false},
      {"http://127.0.0.1.example/", false},
      {"http://example.org/?localhost", false},
      {"http://example.org#@localhost", false},
      {"ftp://localhost/", false},
      {"file:///etc/passwd", false},
      {"https://", false},
      {"localhost:8080", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(secure_or_loopback(c.url), c.ok) << c.url;
  EXPECT_FALSE(secure_or_loopback(std::string_view("http://localhost\0@remote.example", 33)));
}

TEST(Transfer, ReachesALoopbackServerAndRefusesAnyOtherPlainHost) {
  httplib::Server server;
  int hits = 0;
  server.Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
    // A request without an Accept header is answered "plain", which is how the test sees that
    // curl's default was taken out.
    ++hits;
    res.set_content(req.get_header_value("Accept").empty() ? "plain" : "accept", "text/plain");
  });
  // Binding comes before the thread starts, so the port is known here and listening can follow
  // separately.
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Stopped and joined on every way out of the test.
  struct Serving {
    httplib::Server& server;
    std::thread thread;
    // stop() makes the listening call return; without it join() would wait forever. The object is
    // declared after the server and so is destroyed before it.
    ~Serving() {
      server.stop();
      thread.join();
    }
  } serving{server, std::thread([&] { server.listen_after_bind(); })};
  ASSERT_TRUE(testing::WaitUntil([&] { return server.is_running(); }, std::chrono::seconds(10),
                                 std::chrono::milliseconds(1)))
      << "waited for the test's server to listen";

  std::string body;
  // The plus sign turns the lambda into a plain function pointer, which curl's variadic option
  // call needs.
  auto collect = +[](char* d, std::size_t size, std::size_t n, void* user) {
    static_cast<std::string*>(user)->append(d, size * n);
    // Returning any other count would make curl end the transfer with a write error.
    return size * n;
  };
  {
    Transfer t("http://127.0.0.1:" + std::to_string(port) + "/x", {.total = std::chrono::seconds(10)}, {});
    ASSERT_EQ(t.refusal(), "");
    curl_easy_setopt(t.handle(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(t.handle(), CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(t.perform(), "");
    EXPECT_EQ(t.status(), 200);
    EXPECT_EQ(body, "plain");
  }
  // 127.0.0.2 is this machine too, but not a loopback name the rule knows: nothing is sent there.
  Transfer refused("http://localhost:1@127.0.0.2:" + std::to_string(port) + "/x", {}, {});
  // curl reads "localhost" as the user name and "1" as the password here; the host is 127.0.0.2.
  EXPECT_NE(refused.refusal(), "");
  // A refused transfer has no handle, so perform must return the reason before it reaches curl.
  EXPECT_EQ(refused.perform(), refused.refusal());
  // Still the one request of the first transfer.
  EXPECT_EQ(hits, 1);
}

}  // namespace
}  // namespace tolva::net
