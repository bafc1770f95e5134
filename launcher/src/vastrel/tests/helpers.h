// What the client's tests share: a client aimed at the fake service and a
// player whose identity lives in a folder of the test.
#pragma once

#include <map>
#include <string>

#include "disc_image/testing/temp_dir.h"
#include "fake_vastrel/service.h"
#include "vastrel/account.h"

namespace tolva::vastrel::testing {

using disc_image::fixture::TempDir;
using fake_vastrel::EventScript;
using fake_vastrel::FakeService;
using fake_vastrel::Scripted;
using fake_vastrel::verify_signature;
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// The returned lookup owns the moved map, so it outlives the caller's copy. A name that isn't in
// the map gives nullopt and the process environment is never consulted, which keeps a developer's
// own settings out of the tests.
inline settings::Env env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

inline Vastrel client_for(const FakeService& service) { return Vastrel(env_of({{"VASTREL_API_URL", service.base()}})); }

// The functions from player() capture this object, so it must outlive the Player and stay at its
// address. A change to gamertag shows at the next call, and identity() reads the same folder as
// the Player does.
struct TestPlayer {
  TempDir dir;
  std::string gamertag = "Ash";
  Player player() {
    return {.identity = [this]() -> Outcome<Identity> {
              auto id = load_or_create_identity(dir.path());
              if (!id) return std::unexpected(VastrelError::local("identity", id.error()));
              return *id;
            },
            .gamertag = [this]() -> Outcome<std::string> { return gamertag; },
            .root = dir / "machine"};
  }
  Identity identity() { return *load_or_create_identity(dir.path()); }
};

}  // namespace tolva::vastrel::testing
