// The program tolva-fake-vastrel, run for one test: its service address for
// VASTREL_API_URL and its control requests (described in fake_vastrel.cpp).
// A test target that uses it defines TOLVA_FAKE_VASTREL as the program's
// path and links tolva_host_env, tolva_httplib and tolva_test_deadline.
#pragma once

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host_env/command.h"
#include "testing/deadline.h"

namespace tolva::vastrel::testing {

class FakeVastrel {
 public:
  explicit FakeVastrel(std::vector<std::string> args = {}) {
    auto child = os::Command(TOLVA_FAKE_VASTREL)
                     .args(args)
                     .stdin_to(os::Stdio::null)
                     .stdout_to(os::Stdio::pipe)
                     .stderr_to(os::Stdio::inherit)
                     .spawn();
    if (!child) throw std::runtime_error("tolva-fake-vastrel did not start: " + child.error());
    child_.emplace(std::move(*child));
    // Its first line says where it listens. A fake that never says so is
    // ended here: no destructor runs for a constructor that throws.
    std::string line;
    for (auto deadline = std::chrono::steady_clock::now() + tolva::testing::Scaled(std::chrono::seconds(20));
         line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
      pollfd p{child_->stdout_fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c[256];
      auto n = ::read(child_->stdout_fd(), c, sizeof c);
      if (n <= 0) break;
      line.append(c, static_cast<std::size_t>(n));
    }
    auto started = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
    if (!started.is_object()) {
      end();
      throw std::runtime_error("tolva-fake-vastrel did not say where it listens; it said: \"" + line + "\"");
    }
    started_ = started;
  }
  ~FakeVastrel() { end(); }
  FakeVastrel(const FakeVastrel&) = delete;
  FakeVastrel& operator=(const FakeVastrel&) = delete;

  std::string url() const { return started_["url"]; }
  std::string code() const { return started_["code"]; }
  std::string key() const { return started_["key"]; }  // the fake's own device key
  pid_t pid() const { return child_->pid(); }

  // A control request; its answer, or null when it failed or was not JSON.
  nlohmann::json get(const std::string& path) const {
    auto r = control().Get(path.c_str());
    return r ? read(r->body) : nlohmann::json();
  }
  nlohmann::json post(const std::string& path, const nlohmann::json& body = nlohmann::json::object()) const {
    auto r = control().Post(path.c_str(), body.dump(), "application/json");
    return r ? read(r->body) : nlohmann::json();
  }

  void away() const { post("/away"); }
  void back() const { post("/back"); }
  void event(const std::string& name, const nlohmann::json& data) const { post("/event", {{"event", name}, {"data", data}}); }
  void answer(const nlohmann::json& scripted) const { post("/answer", scripted); }
  nlohmann::json state() const { return get("/state"); }
  // The paths of the service requests so far.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    auto received = get("/received");
    if (received.is_array())
      for (const auto& r : received) out.push_back(r.value("path", ""));
    return out;
  }

 private:
  void end() {
    ::kill(child_->pid(), SIGTERM);
    (void)child_->wait();
  }
  static nlohmann::json read(const std::string& text) {
    auto v = nlohmann::json::parse(text, nullptr, false);
    return v.is_discarded() ? nlohmann::json() : v;
  }
  httplib::Client control() const {
    httplib::Client c(started_["control"].get<std::string>());
    c.set_connection_timeout(5);
    c.set_read_timeout(20);
    return c;
  }

  std::optional<os::Child> child_;
  nlohmann::json started_;
};

}  // namespace tolva::vastrel::testing
