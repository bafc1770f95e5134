// What a client test's wait that gave up saw of the client last.
#pragma once

#include <string>

#include "vastrel_client.h"

namespace rex::system::xam::vastrel {

inline std::string Seen(Client& client) {
  const Status status = client.GetStatus();
  return "; the client was last " + std::string(client.LiveSignedIn() ? "signed in" : "not signed in") +
         (client.ServiceReachable() ? ", service reachable" : ", service unreachable") + ", room state " +
         std::to_string(static_cast<int>(status.state)) + " (error \"" + status.error + "\"), " +
         std::to_string(client.Friends().size()) + " friends, refusal \"" + client.SignInRefusal() + "\"";
}

}  // namespace rex::system::xam::vastrel
